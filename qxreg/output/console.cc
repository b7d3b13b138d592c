#include "qxreg/output/console.h"

#include "qxreg/output/text_encoding.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace qxreg {
namespace {

// What a stream is, decided at its first write and kept: a console gets
// UTF-16 through WriteConsoleW; anything else goes through the runtime with a
// buffer of its own. The runtime buffers pipes and files by itself but writes
// a character device (NUL, /dev/full) one character at a time, asking the
// console mode for each character.
constexpr std::size_t kBufferBytes = 4096;

struct Stream {
    FILE* file;
    DWORD standardHandle;
    HANDLE handle = nullptr;
    int console = -1;  // unknown until the first write
};

Stream gOut{stdout, STD_OUTPUT_HANDLE};
Stream gErr{stderr, STD_ERROR_HANDLE};
bool gOutputFailed = false;

bool IsEscapedHere(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f; }

// The last defence: whatever reached here unescaped, no control character
// but line feed and tab reaches the terminal.
std::string Neutralised(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsEscapedHere(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Text with nothing left to escape, to the stream as it is.
void WriteNeutral(Stream& stream, const std::string& text) {
    if (stream.console < 0) {
        stream.handle = GetStdHandle(stream.standardHandle);
        DWORD mode = 0;
        stream.console = GetConsoleMode(stream.handle, &mode) ? 1 : 0;
        if (!stream.console) std::setvbuf(stream.file, nullptr, _IOFBF, kBufferBytes);
    }
    if (stream.console) {
        std::fflush(stream.file);
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        if (!WriteConsoleW(stream.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
            stream.file == stdout)
            gOutputFailed = true;
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stream.file) != text.size() && stream.file == stdout)
        gOutputFailed = true;
    // A message on stderr is seen at once, not kept in its buffer.
    if (stream.file == stderr) std::fflush(stderr);
}

void Write(Stream& stream, const std::string& utf8) {
    if (utf8.empty()) return;
    // Most text holds nothing to escape, and is written as it is.
    for (unsigned char c : utf8)
        if (IsEscapedHere(c)) return WriteNeutral(stream, Neutralised(utf8));
    WriteNeutral(stream, utf8);
}

}  // namespace

void Print(const std::string& ansi) { Write(gOut, Utf8FromAnsi(ansi)); }

void PrintLine(const std::string& ansi) { Write(gOut, Utf8FromAnsi(ansi) + "\n"); }

void PrintUtf8(const std::string& utf8) {
    if (IsValidUtf8(utf8))
        Write(gOut, utf8);
    else
        Write(gOut, ValidUtf8(utf8));
}

int FailWith(int status, const std::string& ansi) {
    std::fflush(stdout);
    Write(gErr, "qxreg: " + Utf8FromAnsi(ansi) + "\n");
    return status;
}

int Fail(const std::string& ansi) { return FailWith(kExitFailure, ansi); }

int UsageError(const std::string& command, const std::string& ansi) {
    std::fflush(stdout);
    const std::string where = command.empty() ? "qxreg" : "qxreg " + command;
    Write(gErr, Utf8FromAnsi(where + ": " + ansi + " (see " + where + " --help)\n"));
    return kExitUsage;
}

bool FinishOutput() {
    const bool flushed = std::fflush(stdout) == 0;
    return flushed && !std::ferror(stdout) && !gOutputFailed;
}

std::string CountOf(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(headers.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    };
    measure(headers);
    for (const auto& row : rows) measure(row);

    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        PrintLine(line);
    };
    print(headers);
    for (const auto& row : rows) print(row);
}

}  // namespace qxreg
