// One problem that doctor reports: which part of the registry, what is
// wrong, and what to do about it.
#pragma once

#include <string>

namespace qxreg {

struct Finding {
    std::string subject;  // "{...} \"Sample Echo\"", "category entry CATEGORY_Effect\\junk"
    std::string problem;
    std::string remedy;
};

}  // namespace qxreg
