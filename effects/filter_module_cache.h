// The filter modules one effect manager has loaded, keyed by their path text
// exactly as read from the registry: keys compare as bytes, so two spellings
// of one file are two entries, each standing for one load.
#pragma once

#include "common/unique_handle.h"

#include <map>
#include <string>

namespace qx {

class FilterModuleCache {
public:
    bool Contains(const std::string& path) const { return modules_.count(path) != 0; }
    void Add(const std::string& path, UniqueModule module) { modules_.emplace(path, std::move(module)); }
    // Frees each module once, in key order, and empties the cache.
    void FreeAll() {
        for (auto& entry : modules_) entry.second.reset();
        modules_.clear();
    }

private:
    std::map<std::string, UniqueModule> modules_;
};

}  // namespace qx
