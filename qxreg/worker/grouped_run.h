// Items of work for the worker, run grouped by the module they load, so the
// worker loads each module once for all of its items, and a module whose
// load crashes or hangs costs one restart (and one time limit), not one per
// component.
#pragma once

#include "qxreg/worker/worker_client.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qxreg {

struct WorkItem {
    std::string module;   // the file the item loads; empty when it loads none
    WorkerLine request;   // empty: nothing to ask, answered at once with no lines
};

// The items' indexes in the order they run: each module's items one after
// another, the modules in the order they first appear, each module's items
// in their own order. Module names compare without regard to case.
std::vector<std::size_t> GroupedOrder(const std::vector<WorkItem>& items);

// Asks the worker for every item in GroupedOrder and hands each answer to
// `done` as it comes. The worker's jobs answer a request alike each time
// while its module stays loaded, so a request already asked within the
// module's group (components of one module with the same check) is not
// sent again. Once an item's module crashed or hung while loading, its later
// items are not sent: they get that same answer. The requests after the one
// asked are sent ahead (WorkerClient::SendAhead), and with more than one item
// the worker keeps a standby (WorkerClient::KeepStandby).
void RunGrouped(WorkerClient& worker, const std::vector<WorkItem>& items,
                const std::function<void(std::size_t index, const WorkerAnswer& answer)>& done);

// The same for items that come one at a time, as doctor plans its module
// checks while it reads the registry: a new request goes ahead to the worker
// as soon as it is added, so the worker loads modules while the caller still
// reads, and answers already in are handed on at each Add without waiting.
// An item asking what an earlier item of its module asked gets that answer.
// A new request for a module asked about before, with other modules' requests
// sent since, waits for Finish, where the ones that waited run grouped as
// RunGrouped runs them: a module loads at most twice. Once a module crashed or
// hung while loading, its later items get that answer without being sent.
class GroupedStream {
public:
    using Done = std::function<void(std::size_t index, const WorkerAnswer& answer)>;
    GroupedStream(WorkerClient& worker, Done done);
    GroupedStream(const GroupedStream&) = delete;
    GroupedStream& operator=(const GroupedStream&) = delete;

    // `index` is the caller's own, handed back with the item's answer.
    void Add(std::size_t index, const WorkItem& item);
    // Every item added is answered when it returns.
    void Finish();

private:
    struct Queued {
        std::string module;  // folded
        WorkerLine request;
        bool sent = false;
    };
    using Key = std::pair<std::string, WorkerLine>;

    // Sends what is queued, in order, as far as the worker's pipe allows.
    void Send();
    // Asks for the oldest queued request and hands its answer on.
    void AskOldest();
    void Answered(const Key& key, const WorkerAnswer& answer);

    WorkerClient& worker_;
    Done done_;
    std::deque<Queued> queue_;               // in the order asked
    std::map<Key, std::vector<std::size_t>> waiting_;  // queued, with the items that take its answer
    std::map<Key, WorkerAnswer> answers_;
    std::map<std::string, WorkerAnswer> failedLoads_;
    std::set<std::string> modulesAsked_;
    std::string lastModule_;
    std::vector<std::pair<std::size_t, WorkItem>> heldBack_;
    std::size_t queued_ = 0;  // requests queued so far
};

}  // namespace qxreg
