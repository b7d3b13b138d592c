// Copies of one module under names of their own in a temporary folder, so a
// case can have many distinct modules; removed again with the object. The
// DLLs the module imports from its own folder (the compiler's runtime) are
// copied beside them, as a module is installed, so a host finds them.
#pragma once

#include <string>
#include <vector>

namespace bench {

class ModuleCopies {
public:
    ModuleCopies(const std::string& source, int count);
    ~ModuleCopies();
    ModuleCopies(const ModuleCopies&) = delete;
    ModuleCopies& operator=(const ModuleCopies&) = delete;

    bool ok() const { return ok_; }
    const std::string& path(int index) const { return paths_[index % paths_.size()]; }

private:
    bool ok_ = false;
    std::string folder_;
    std::vector<std::string> paths_;
    std::vector<std::string> dependencies_;
};

}  // namespace bench
