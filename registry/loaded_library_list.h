// The modules QXCreateInstance keeps loaded: one entry per load that produced
// an object, in the order of creation. Unguarded; callers serialise.
#pragma once

#include "common/unique_handle.h"

#include <cstddef>
#include <vector>

namespace qx {

class LoadedLibraryList {
public:
    LoadedLibraryList() = default;
    // Modules still held at unload stay loaded: freeing them from the
    // library's own detach would call into modules under the loader lock.
    ~LoadedLibraryList();

    LoadedLibraryList(const LoadedLibraryList&) = delete;
    LoadedLibraryList& operator=(const LoadedLibraryList&) = delete;

    // The entry holds the load from now on.
    void Append(UniqueModule module);

    // One pass, first entry to last: each entry whose module exports
    // DllCanUnloadNow, answers S_OK and is freed is removed.
    void FreeUnused();

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<UniqueModule> entries_;
};

// The process-wide list, alive from this library's load to its unload; it is
// one of the module's static objects, defined with the others in their order.
LoadedLibraryList& LoadedLibraries();

}  // namespace qx
