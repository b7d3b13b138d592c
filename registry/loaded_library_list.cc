#include "registry/loaded_library_list.h"

#include "common/proc_address.h"

#include <utility>

namespace qx {

LoadedLibraryList::~LoadedLibraryList() {
    for (UniqueModule& entry : entries_) entry.release();
}

void LoadedLibraryList::Append(UniqueModule module) {
    entries_.push_back(std::move(module));
}

void LoadedLibraryList::FreeUnused() {
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        auto canUnloadNow = ProcAddress<CanUnloadNow>(entry->get(), "DllCanUnloadNow");
        // The entry's load is given back only when the platform confirms it.
        if (canUnloadNow && canUnloadNow() == S_OK && FreeLibrary(entry->get())) {
            entry->release();
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

}  // namespace qx
