#include "qxreg/worker/worker_client.h"

#include "qxreg/output/system_messages.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/command_line.h"
#include "qxreg/worker/tied_process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qxreg {
namespace {

// Exit code of a worker we ended at the time limit.
constexpr UINT kHungExitCode = 0xC0000000u | WAIT_TIMEOUT;
// How long a worker told to stop may take before it is ended.
constexpr DWORD kStopMilliseconds = 2000;
// The most a request pipe holds of requests sent ahead of their asking; far
// below any pipe's buffer, so writing them never waits for the worker.
constexpr std::size_t kAheadBytes = 2048;

// The one-shot timer of a request, cancelled (and waited for) on every path.
class DeadlineTimer {
public:
    DeadlineTimer(WAITORTIMERCALLBACK callback, PVOID context, DWORD milliseconds) {
        if (!CreateTimerQueueTimer(&timer_, nullptr, callback, context, milliseconds, 0, WT_EXECUTEONLYONCE))
            timer_ = nullptr;
    }
    ~DeadlineTimer() { Cancel(); }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;
    bool armed() const { return timer_ != nullptr; }
    void Cancel() {
        if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
        timer_ = nullptr;
    }

private:
    HANDLE timer_ = nullptr;
};

// This process's environment block with the variables given set or, for an
// empty value, taken out: entries "NAME=value", each ended by a NUL, the
// block by one more.
std::string EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string block;
    char* strings = GetEnvironmentStringsA();
    if (!strings) return block;
    for (const char* entry = strings; *entry; entry += std::strlen(entry) + 1) {
        bool replaced = false;
        for (const auto& variable : variables) {
            const std::string& name = variable.first;
            replaced = replaced || (_strnicmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=');
        }
        if (!replaced) block.append(entry, std::strlen(entry) + 1);
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& variable : variables)
        if (!variable.second.empty()) block += variable.first + "=" + variable.second + '\0';
    // An empty environment is a block of two NULs.
    if (block.empty()) block += '\0';
    return block + '\0';
}

bool WriteAll(HANDLE pipe, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!WriteFile(pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr)) return false;
        done += wrote;
    }
    return true;
}

}  // namespace

const WorkerLine* WorkerAnswer::Find(const std::string& kind) const {
    for (const WorkerLine& line : lines)
        if (!line.empty() && line[0] == kind) return &line;
    return nullptr;
}

std::string DescribeWorkerExit(DWORD exitCode) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(exitCode));
    if (const char* name = ExceptionName(exitCode)) return std::string(name) + ", " + number;
    if (exitCode >= 0xC0000000u) return std::string("exception ") + number;
    return "exit code " + std::to_string(exitCode);
}

WorkerClient::WorkerClient(DWORD timeoutSeconds, std::string executable)
    : timeoutSeconds_(timeoutSeconds), executable_(executable.empty() ? OwnExecutablePath() : std::move(executable)) {}

WorkerClient::WorkerClient(DWORD timeoutSeconds, WorkerLaunch launch)
    : WorkerClient(timeoutSeconds, std::move(launch.executable)) {
    switches_ = std::move(launch.switches);
    folder_ = std::move(launch.folder);
    if (!launch.variables.empty()) environment_ = EnvironmentWith(launch.variables);
}

WorkerClient::~WorkerClient() {
    WaitForStandby();
    Stop(standby_);
    Stop(current_);
}

bool WorkerClient::Worker::running() const {
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

DWORD WorkerClient::standbyProcessId() {
    WaitForStandby();
    return standby_.process ? GetProcessId(standby_.process.get()) : 0;
}

void WorkerClient::StartStandby() {
    if (starter_.joinable()) return;
    if (standby_.running()) return;
    Stop(standby_);
    try {
        starter_ = std::thread([this] {
            std::string ignored;  // a standby that did not start is replaced when it is needed
            Start(standby_, ignored);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the next worker is started when it is needed.
    }
}

void WorkerClient::WaitForStandby() {
    if (starter_.joinable()) starter_.join();
}

bool WorkerClient::Start(Worker& worker, std::string& error) {
    // The worker's ends are inherited (only while it is made), ours never.
    qx::UniqueKernelHandle requestRead, answerWrite, requestWrite, answerRead;
    if (!CreatePipe(requestRead.put(), requestWrite.put(), nullptr, 0) ||
        !CreatePipe(answerRead.put(), answerWrite.put(), nullptr, 0)) {
        error = "the worker's pipes could not be made: " + Win32ErrorText(GetLastError());
        return false;
    }
    // What the module under test writes to stderr is not the tool's output.
    const qx::UniqueKernelHandle nul = qx::OwnedFileHandle(
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = requestRead.get();
    startup.hStdOutput = answerWrite.get();
    startup.hStdError = nul ? nul.get() : answerWrite.get();
    TiedProcess started;
    DWORD startError = 0;
    std::vector<std::string> arguments = {kWorkerSwitch};
    arguments.insert(arguments.end(), switches_.begin(), switches_.end());
    if (!StartTiedProcess(JoinCommandLine(executable_, arguments), startup, started, startError,
                          folder_.empty() ? nullptr : folder_.c_str(),
                          environment_.empty() ? nullptr : environment_.data())) {
        error = "the worker process did not start: " + Win32ErrorText(startError);
        return false;
    }
    ++starts_;
    worker.process = std::move(started.process);
    worker.job = std::move(started.job);
    worker.asked = false;
    worker.requests = std::move(requestWrite);
    worker.answers = std::move(answerRead);
    return true;
}

void WorkerClient::Stop(Worker& worker) {
    worker.requests.reset();
    // One started ahead and never asked has nothing to finish.
    if (worker.process && !worker.asked) TerminateProcess(worker.process.get(), 0);
    if (worker.process && WaitForSingleObject(worker.process.get(), kStopMilliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(worker.process.get(), kHungExitCode);
        WaitForSingleObject(worker.process.get(), INFINITE);
    }
    worker = Worker();
}

bool WorkerClient::Ready(std::string& error) {
    // A worker that ended after its last answer is replaced.
    if (current_.process && !current_.running()) Stop(current_);
    if (current_.process) return true;
    Drop();
    WaitForStandby();
    if (standby_.running()) {
        current_ = std::move(standby_);
        standby_ = Worker();
        return true;
    }
    Stop(standby_);
    return Start(current_, error);
}

VOID CALLBACK WorkerClient::OnDeadline(PVOID context, BOOLEAN) {
    auto* self = static_cast<WorkerClient*>(context);
    InterlockedExchange(&self->timedOut_, 1);
    // Its answer pipe breaks, which ends the wait for the answer.
    TerminateProcess(self->current_.process.get(), kHungExitCode);
}

WorkerAnswer WorkerClient::Lost(WorkerAnswer answer, bool timedOut) {
    // The pipe broke: the worker ended or is ending.
    HANDLE process = current_.process.get();
    DWORD exitCode = 0;
    if (WaitForSingleObject(process, kStopMilliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(process, kHungExitCode);
        WaitForSingleObject(process, INFINITE);
    }
    GetExitCodeProcess(process, &exitCode);
    if (timedOut) {
        answer.outcome = WorkerAnswer::kHung;
        answer.detail = "no answer within " + std::to_string(timeoutSeconds_) + " s; ended";
    } else if (exitCode >= 0xC0000000u || ExceptionName(exitCode)) {
        answer.outcome = WorkerAnswer::kCrashed;
        answer.detail = DescribeWorkerExit(exitCode);
    } else {
        answer.outcome = WorkerAnswer::kEnded;
        answer.detail = "the worker process ended with " + DescribeWorkerExit(exitCode) + " before answering";
    }
    Drop();
    return answer;
}

void WorkerClient::Drop() {
    Stop(current_);
    pending_ = LineBuffer();
    ahead_.clear();
    aheadBytes_ = 0;
}

bool WorkerClient::Send(const WorkerLine& request, std::string& error) {
    const bool takingOver = !current_.running();
    if (!Ready(error)) return false;
    // Once the run is under way, the one that took over is followed by a
    // new standby at once, in case this request fails too.
    if (keepStandby_ && servedAny_ && takingOver) StartStandby();
    const std::string line = EncodeWorkerLine(request);
    current_.asked = true;
    // A failed write means the worker is gone; the read of the answer says how.
    WriteAll(current_.requests.get(), line);
    ahead_.push_back(request);
    aheadBytes_ += line.size();
    return true;
}

bool WorkerClient::SendAhead(const WorkerLine& request) {
    // A worker that ended meanwhile is replaced only by an Ask, which reads
    // how it ended as the answer of the request it was serving.
    if (!ahead_.empty() &&
        (!current_.running() || aheadBytes_ + EncodeWorkerLine(request).size() > kAheadBytes))
        return false;
    std::string error;
    return Send(request, error);
}

bool WorkerClient::AnswerWaiting() {
    if (ahead_.empty() || !current_.process) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(current_.answers.get(), nullptr, 0, nullptr, &available, nullptr)) return true;
    if (available > 0) {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(current_.answers.get(), &chunk[0], available, &got, nullptr)) return true;
        pending_.Append(chunk.data(), got);
    }
    return pending_.Holds(kAnswerEnd);
}

bool WorkerClient::Prestart() {
    std::string error;
    WaitForStandby();
    return current_.process || standby_.process || Start(standby_, error);
}

WorkerAnswer WorkerClient::Ask(const WorkerLine& request) {
    WorkerAnswer answer;
    // Asked out of the order sent ahead: the worker's answers would not fit
    // the requests, so it starts again (a fault of the caller, never taken).
    if (!ahead_.empty() && ahead_.front() != request) Drop();
    if (ahead_.empty() && !Send(request, answer.detail)) return answer;
    aheadBytes_ -= std::min(aheadBytes_, EncodeWorkerLine(ahead_.front()).size());
    ahead_.pop_front();

    InterlockedExchange(&timedOut_, 0);
    DeadlineTimer deadline(&WorkerClient::OnDeadline, this, timeoutSeconds_ * 1000);
    if (!deadline.armed()) {
        answer.detail = "no timer for the time limit: " + Win32ErrorText(GetLastError());
        // Its answer is not read, and would be taken for the next request's.
        Drop();
        return answer;
    }
    servedAny_ = true;
    struct StandbyAfter {
        WorkerClient& client;
        // Started from the first answer on: before it, the first worker's
        // own start would compete with it.
        ~StandbyAfter() {
            if (client.keepStandby_) client.StartStandby();
        }
    } standbyAfter{*this};
    for (;;) {
        std::string text;
        while (pending_.Next(text)) {
            WorkerLine line = DecodeWorkerLine(text);
            if (line[0] == kAnswerEnd) {
                answer.outcome = WorkerAnswer::kAnswered;
                return answer;  // a worker ended just now is replaced on the next request
            }
            if (line[0] == kAnswerLoading)
                answer.whileLoading = true;
            else if (line[0] == kAnswerLoaded)
                answer.whileLoading = false;
            else
                answer.lines.push_back(std::move(line));
        }
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(current_.answers.get(), chunk, sizeof chunk, &got, nullptr) || got == 0) break;
        pending_.Append(chunk, got);
    }
    deadline.Cancel();
    return Lost(std::move(answer), InterlockedCompareExchange(&timedOut_, 0, 0) != 0);
}

}  // namespace qxreg
