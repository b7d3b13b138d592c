// Output of the tool: results on stdout, errors on stderr, and exit statuses.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

enum ExitStatus {
    kExitOk = 0,
    kExitFailure = 1,  // the operation failed, or doctor found problems
    kExitUsage = 2,    // the command line was not understood
};

void Print(const std::string& text);
void PrintLine(const std::string& text = std::string());

// "qxreg: message" on stderr; returns kExitFailure.
int Fail(const std::string& message);
// "qxreg COMMAND: message" and where help is; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// "1 effect", "3 effects"; "1 category", "2 categories".
std::string CountOf(std::size_t count, const char* singular, const char* plural);

// Columns padded to their widest cell, two spaces apart; the last column is
// not padded.
void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

}  // namespace qxreg
