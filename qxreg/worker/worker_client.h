// The tool's side of its worker process: work that may crash or hang
// (loading a module, making a filter) is sent to one worker process that
// serves request after request. A worker that crashes, or takes longer than
// the time limit and is ended, is replaced by a new one for the next request,
// so one bad module costs one restart, never the run. A client that keeps a
// standby has the next worker started while the current one serves, so the
// restart after a crash or hang is one already made.
#pragma once

#include "qxreg/worker/worker_protocol.h"

#include "common/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qxreg {

struct WorkerAnswer {
    enum Outcome { kAnswered, kCrashed, kHung, kEnded, kNotStarted } outcome = kNotStarted;
    // The job's own lines, without the protocol's "loading", "loaded" and "end".
    std::vector<WorkerLine> lines;
    // For every outcome but kAnswered, in words: "access violation, 0xC0000005",
    // "no answer within 10 s; ended".
    std::string detail;
    // It crashed or hung while loading a module, not in what came after.
    bool whileLoading = false;

    bool answered() const { return outcome == kAnswered; }
    // The first line of this kind, or null.
    const WorkerLine* Find(const std::string& kind) const;
};

// How a worker process is started.
struct WorkerLaunch {
    // Started with the worker switch; empty means the running tool itself.
    std::string executable;
    // Switches after the worker switch.
    std::vector<std::string> switches;
    // Its current folder; empty means the tool's.
    std::string folder;
    // Environment variables it gets instead of the tool's (an empty value:
    // it does not get the variable); the rest it inherits.
    std::vector<std::pair<std::string, std::string>> variables;
};

class WorkerClient {
public:
    // Each request may take `timeoutSeconds`. `executable` is started with
    // the worker switch; empty means the running tool itself.
    explicit WorkerClient(DWORD timeoutSeconds, std::string executable = std::string());
    WorkerClient(DWORD timeoutSeconds, WorkerLaunch launch);
    ~WorkerClient();
    WorkerClient(const WorkerClient&) = delete;
    WorkerClient& operator=(const WorkerClient&) = delete;

    // Sends one request and reads its answer; starts a worker first when
    // none runs (the first request, or the one after a crash or hang). A
    // request sent ahead is not sent again: its answer is read. The time
    // limit runs from the Ask.
    WorkerAnswer Ask(const WorkerLine& request);

    // Sends a request before its Ask, so that the worker finds it waiting
    // when it is done with the ones before, rather than waiting for the tool
    // between two. Requests sent ahead are asked in the order sent. A worker
    // lost (crashed, hung) takes those after the lost one with it: they are
    // sent again when asked. False when it was not sent: the requests
    // already ahead fill the worker's pipe as far as is safe (so that
    // neither side ever waits on the other's full pipe), or no worker runs.
    bool SendAhead(const WorkerLine& request);

    // Whether the answer to the oldest request sent ahead is in, so that its
    // Ask reads it without waiting (also when the worker has gone: the Ask
    // says how). Reads what the worker has written so far, never waits.
    bool AnswerWaiting();

    // Starts a worker now, so that its start overlaps the caller's own work
    // before the first request; false when it did not start (the first
    // request then says why).
    bool Prestart();

    // From the next request on, a second worker is kept started ahead: it
    // is started while the current one serves a request, and takes over
    // when the current one crashed or hung. For runs of many items, where a
    // start is small beside the run; a standby never used is ended unasked.
    void KeepStandby() { keepStandby_ = true; }

    DWORD timeoutSeconds() const { return timeoutSeconds_; }
    // Worker processes started so far, standbys included.
    int starts() const { return starts_; }
    // The process identifier of the standby (once its start is done), 0 when
    // none is started.
    DWORD standbyProcessId();

private:
    struct Worker {
        qx::UniqueKernelHandle process;
        // Ends the worker with the tool, also when the tool is killed.
        qx::UniqueKernelHandle job;
        qx::UniqueKernelHandle requests;  // write end
        qx::UniqueKernelHandle answers;   // read end
        bool asked = false;  // it has had a request
        bool running() const;
    };

    bool Start(Worker& worker, std::string& error);
    // Closes the request pipe, which ends a worker that waits for the next
    // request; one that does not end soon, or never had one, is ended.
    static void Stop(Worker& worker);
    // A current worker for the next request: the one serving, else the
    // standby, else a new one.
    bool Ready(std::string& error);
    bool Send(const WorkerLine& request, std::string& error);
    // Ends the current worker with whatever it was sent ahead.
    void Drop();
    // Starts the standby on a thread of its own, which CreateProcess would
    // otherwise hold up for as long as a few requests take; none when one
    // is started or starting.
    void StartStandby();
    void WaitForStandby();
    WorkerAnswer Lost(WorkerAnswer answer, bool timedOut);
    static VOID CALLBACK OnDeadline(PVOID self, BOOLEAN);

    DWORD timeoutSeconds_;
    std::string executable_;
    std::vector<std::string> switches_;
    std::string folder_;
    // The environment block of every worker, empty for the tool's own.
    std::string environment_;
    std::atomic<int> starts_{0};
    bool keepStandby_ = false;
    bool servedAny_ = false;  // a request has been answered or lost
    Worker current_;
    Worker standby_;  // written by starter_ while it runs
    std::thread starter_;
    LineBuffer pending_;  // what the current worker sent beyond the last answer
    std::deque<WorkerLine> ahead_;  // sent to the current worker, not yet asked
    std::size_t aheadBytes_ = 0;
    volatile LONG timedOut_ = 0;
};

// "access violation, 0xC0000005" for an exit code that is an exception code,
// "exit code 3" for anything else.
std::string DescribeWorkerExit(DWORD exitCode);

}  // namespace qxreg
