// The answer lines of a conformance check, between the worker and the tool.
#pragma once

namespace qxreg {

constexpr const char kLineStep[] = "step";        // + what is about to run; sent at once
constexpr const char kLineNote[] = "note";        // + what was done and seen
constexpr const char kLineFinding[] = "finding";  // + code, subject, problem, remedy, component
constexpr const char kLineDone[] = "done";        // every step that could run, ran

}  // namespace qxreg
