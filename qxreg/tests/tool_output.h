// Reading the tool's text output back in tests: doctor's finding blocks and
// the rows of the effects table.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qxregtest {

struct Reported {
    std::string subject, code, problem, remedy;
};

// Blocks of "SUBJECT [CODE]\n  problem:    ...\n  what to do: ...\n"; the
// code is empty for a subject line that ends in none.
std::vector<Reported> FindingsOf(const std::string& out);

// The effects table's rows by class identifier: the cells after it.
std::map<std::string, std::string> RowsById(const std::string& out);

}  // namespace qxregtest
