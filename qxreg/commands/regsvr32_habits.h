// Answers to what a regsvr32 user types by habit: its switches (/s, /u, /i,
// /n) or a module as the first word. Each answer says what to type instead.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

// The answer for the command line, or empty when it shows no such habit.
std::string AnswerRegsvr32Habit(const std::vector<std::string>& words);

}  // namespace qxreg
