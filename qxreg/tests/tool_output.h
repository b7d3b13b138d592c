// Reading the tool's text output back in tests: doctor's finding blocks and
// the rows of the effects table.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qxregtest {

struct Reported {
    std::string subject, problem, remedy;
};

// Blocks of "SUBJECT\n  problem:    ...\n  what to do: ...\n".
std::vector<Reported> FindingsOf(const std::string& out);

// The effects table's rows by class identifier: the cells after it.
std::map<std::string, std::string> RowsById(const std::string& out);

}  // namespace qxregtest
