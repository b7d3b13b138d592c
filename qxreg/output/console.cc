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
// Each console write is a round trip to the console's owner, so stdout's text
// is gathered and written in blocks of this many UTF-16 units at most.
constexpr std::size_t kConsoleBlock = 8192;

struct Stream {
    FILE* file;
    DWORD standardHandle;
    HANDLE handle = nullptr;
    int console = -1;      // unknown until the first write
    std::wstring pending;  // console text not written yet
};

Stream gOut{stdout, STD_OUTPUT_HANDLE, nullptr, -1, {}};
Stream gErr{stderr, STD_ERROR_HANDLE, nullptr, -1, {}};
bool gOutputFailed = false;
int gLineScopes = 0;  // while above zero, each line is written when it ends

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

void Decide(Stream& stream) {
    if (stream.console >= 0) return;
    stream.handle = GetStdHandle(stream.standardHandle);
    DWORD mode = 0;
    stream.console = GetConsoleMode(stream.handle, &mode) ? 1 : 0;
    if (!stream.console) std::setvbuf(stream.file, nullptr, _IOFBF, kBufferBytes);
}

// Writes what the console stream holds, a block at a time, never splitting
// a surrogate pair. A failed write drops the rest: it would fail the same way.
void WritePending(Stream& stream) {
    const std::wstring& text = stream.pending;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t count = std::min(text.size() - done, kConsoleBlock);
        if (done + count < text.size() && IS_HIGH_SURROGATE(text[done + count - 1])) --count;
        DWORD written = 0;
        if (!WriteConsoleW(stream.handle, text.data() + done, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            if (stream.file == stdout) gOutputFailed = true;
            break;
        }
        done += written;
    }
    stream.pending.clear();
}

// Whatever stdout holds, out now: before stderr is written, so the two arrive
// in the order they were written.
void FlushOut() {
    if (gOut.console == 1) {
        WritePending(gOut);
    } else if (std::fflush(stdout) != 0) {
        gOutputFailed = true;
    }
}

// Text with nothing left to escape, to the stream as it is.
void WriteNeutral(Stream& stream, const std::string& text) {
    Decide(stream);
    if (stream.file == stderr) FlushOut();
    if (stream.console) {
        stream.pending += WideFromUtf8(text);
        // stderr is seen at once; stdout when a block is full, or at each
        // line's end while a long run shows its rows as they come.
        if (stream.file == stderr || stream.pending.size() >= kConsoleBlock ||
            (gLineScopes > 0 && text.back() == '\n'))
            WritePending(stream);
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
    Write(gErr, "qxreg: " + Utf8FromAnsi(ansi) + "\n");
    return status;
}

int Fail(const std::string& ansi) { return FailWith(kExitFailure, ansi); }

int UsageError(const std::string& command, const std::string& ansi) {
    const std::string where = command.empty() ? "qxreg" : "qxreg " + command;
    Write(gErr, Utf8FromAnsi(where + ": " + ansi + " (see " + where + " --help)\n"));
    return kExitUsage;
}

void FlushOutput() { FlushOut(); }

OutputByLine::OutputByLine() { ++gLineScopes; }

OutputByLine::~OutputByLine() { --gLineScopes; }

bool FinishOutput() {
    FlushOut();
    return !std::ferror(stdout) && !gOutputFailed;
}

std::string CountOf(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

namespace {

template <typename Width, typename Line>
void PrintColumns(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                  Width width, Line printLine) {
    std::vector<std::size_t> widths(headers.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], width(row[i]));
    };
    measure(headers);
    for (const auto& row : rows) measure(row);

    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - width(row[i]) + 2, ' ');
        }
        printLine(line);
    };
    print(headers);
    for (const auto& row : rows) print(row);
}

}  // namespace

void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    PrintColumns(headers, rows, [](const std::string& cell) { return cell.size(); },
                 [](const std::string& line) { PrintLine(line); });
}

void PrintUtf8Table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    // Every byte but a continuation byte starts a character.
    auto characters = [](const std::string& cell) {
        std::size_t count = 0;
        for (unsigned char c : cell) count += (c & 0xC0) != 0x80;
        return count;
    };
    PrintColumns(headers, rows, characters, [](const std::string& line) { PrintUtf8(line + "\n"); });
}

}  // namespace qxreg
