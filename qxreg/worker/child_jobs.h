// The child side of the work that runs in a process of its own.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

// "create-effect CLSID": asks an effect manager for the effect's filter and
// reports "created:WHAT" or "not-created:WHY".
// "probe-module CLSID": doctor's module checks, one "finding:PROBLEM\tREMEDY"
// line each, then "done:".
// Either may report "error:WHAT" when something threw.
int RunChildJob(const std::vector<std::string>& words);

}  // namespace qxreg
