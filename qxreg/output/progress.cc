/*
 * Redraws one progress line on a console, returning to its start with a carriage return. Stdout is
 * flushed before each write so that the two streams appear in order, and the last width is kept so
 * that old text can be covered.
 */
#include "qxreg/output/progress.h"

#include "qxreg/output/console.h"

namespace qxreg {
namespace {

constexpr ULONGLONG kIntervalMilliseconds = 200;

void WriteConsoleText(HANDLE console, const std::string& text) {
    DWORD wrote = 0;
    WriteConsoleA(console, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace

Progress::Progress(bool enabled) {
    if (enabled) byLine_.emplace();
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for pipes and files.
    if (enabled && error && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) console_ = error;
}

void Progress::Show(const std::string& what, std::size_t done, std::size_t total) {
    if (!console_) return;
    const ULONGLONG now = GetTickCount64();
    // The final count is shown even inside the interval.
    if (now - last_ < kIntervalMilliseconds && done != total) return;
    last_ = now;
    FlushOutput();
    const std::string line = "qxreg: " + what + " " + std::to_string(done) + " of " + std::to_string(total);
    std::string text = "\r" + line;
    // A line of 17 characters after one of 20 gets 3 spaces to cover the old tail.
    if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
    WriteConsoleText(console_, text);
    width_ = line.size();
}

void Progress::Clear() {
    if (!console_ || width_ == 0) return;
    FlushOutput();
    WriteConsoleText(console_, "\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
}

}  // namespace qxreg
