// One problem that doctor reports: which part of the registry, what is
// wrong, and what to do about it.
#pragma once

#include <string>

namespace qxreg {

struct Finding {
    std::string subject;  // "{...} \"Sample Echo\"", "category entry CATEGORY_Effect\\junk"
    std::string problem;
    std::string remedy;
    // A stable word for scripts ("module-not-found"), the same in every run
    // and version; --json prints it.
    std::string code;
    // The class identifier text of the component it is about; empty for a
    // finding about no one component (a stray category entry).
    std::string component;
};

}  // namespace qxreg
