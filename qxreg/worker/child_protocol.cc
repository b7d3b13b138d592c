/*
 * Holds both ends of the child's report. The parent starts its own executable again, picks the
 * report lines out of the captured output and sorts the way the child ended into one outcome. The
 * child prints prefixed lines and turns a crash into an exit code, which is all the parent has to
 * tell a crash by.
 */
#include "qxreg/worker/child_protocol.h"

#include "qxreg/output/system_messages.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/command_line.h"

#include <cstdio>

namespace qxreg {
namespace {

const char kLinePrefix[] = "qxreg-child:";

LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::string CrashDetail(DWORD code) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    const char* name = ExceptionName(code);
    return name ? std::string(name) + ", " + number : std::string("exception ") + number;
}

void ParseLines(const std::string& out, ChildReport& report) {
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        // Whatever else the child or a module it loaded printed lacks the prefix and is skipped.
        if (line.compare(0, sizeof kLinePrefix - 1, kLinePrefix) != 0) continue;
        line.erase(0, sizeof kLinePrefix - 1);
        // Only the first colon divides, so the text may hold more: "finding:a:b" gives the kind
        // "finding" and the text "a:b".
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        report.lines.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
}

}  // namespace

ChildReport RunChild(const std::string& job, const std::vector<std::string>& arguments, DWORD timeoutSeconds) {
    std::vector<std::string> words = {kChildSwitch, job};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ProcessOutcome outcome = RunProcess(JoinCommandLine(OwnExecutablePath(), words), timeoutSeconds * 1000);

    ChildReport report;
    report.exitCode = outcome.exitCode;
    if (!outcome.started) {
        report.outcome = ChildReport::kNotStarted;
        report.detail = "the checking process did not start: " + Win32ErrorText(outcome.startError);
        return report;
    }
    ParseLines(outcome.out, report);
    // The time limit is tested first because RunProcess ends a late child with 0xC0000102, which
    // would pass the crash test below. A crash in turn outranks any lines already reported; those
    // stay in the report.
    if (outcome.timedOut) {
        report.outcome = ChildReport::kHung;
        report.detail = "no answer within " + std::to_string(timeoutSeconds) + " s; ended";
    } else if (outcome.exitCode >= 0xC0000000u || ExceptionName(outcome.exitCode)) {
        report.outcome = ChildReport::kCrashed;
        report.detail = CrashDetail(outcome.exitCode);
    } else if (report.lines.empty()) {
        report.outcome = ChildReport::kSilent;
        report.detail =
            "the checking process ended with exit code " + std::to_string(outcome.exitCode) + " and no report";
    } else {
        report.outcome = ChildReport::kReported;
    }
    return report;
}

void EmitChildLine(const char* kind, const std::string& text) {
    std::string line = std::string(kLinePrefix) + kind + ":" + text;
    // A line break inside the text would end the report early and leave the rest without a prefix,
    // so the parent would drop it.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fputs((line + "\n").c_str(), stdout);
    // Output to a pipe is buffered, and TerminateProcess discards the buffer. Flushing each line
    // lets it survive a later crash.
    std::fflush(stdout);
}

// Covers only crashes after this call, so it must come before the risky work.
void ReportCrashesByExitCode() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&EndWithExceptionCode);
}

}  // namespace qxreg
