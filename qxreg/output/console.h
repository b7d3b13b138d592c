// Output of the tool: results on stdout, errors on stderr, and exit statuses.
// Text given to Print, PrintLine, PrintTable, Fail and UsageError is 8-bit
// ANSI (what the library gives); PrintUtf8 takes UTF-8. Either way the tool
// writes UTF-8 to a pipe or file and UTF-16 to a console (WriteConsoleW), so
// names outside ASCII read correctly in both.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

enum ExitStatus {
    kExitOk = 0,
    kExitFailure = 1,  // the operation failed, doctor found problems, or the output could not be written
    kExitUsage = 2,    // the command line was not understood
    // regserver and unregserver: which stage failed.
    kExitModuleNotLoaded = 3,
    kExitEntryPointMissing = 4,
    kExitEntryPointFailed = 5,
    // The view asked for, or a module's, is out of this qxreg's reach: the
    // system has no such view, or the other architecture's qxreg is not found.
    kExitViewUnreachable = 6,
};

void Print(const std::string& ansi);
void PrintLine(const std::string& ansi = std::string());
void PrintUtf8(const std::string& utf8);

// "qxreg: message" on stderr; returns kExitFailure.
int Fail(const std::string& ansi);
// Fail with another exit status.
int FailWith(int status, const std::string& ansi);
// "qxreg COMMAND: message" and where help is; returns kExitUsage.
int UsageError(const std::string& command, const std::string& ansi);

// Writes out what stdout holds. Text for a console is gathered and written in
// blocks; a message on stderr writes out stdout first by itself.
void FlushOutput();

// While one lives, stdout on a console is written at each line's end, so that
// the rows of a long run show as they come.
class OutputByLine {
public:
    OutputByLine();
    ~OutputByLine();
    OutputByLine(const OutputByLine&) = delete;
    OutputByLine& operator=(const OutputByLine&) = delete;
};

// Flushes stdout: false when any of the output could not be written (a full
// disk, a closed pipe), which the tool reports as a failure.
bool FinishOutput();

// "1 effect", "3 effects"; "1 category", "2 categories".
std::string CountOf(std::size_t count, const char* singular, const char* plural);

// Columns padded to their widest cell, two spaces apart; the last column is
// not padded.
void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);
// The same for cells of UTF-8, widths counted in characters.
void PrintUtf8Table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

}  // namespace qxreg
