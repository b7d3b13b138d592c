// Items of work for the worker, run grouped by the module they load, so the
// worker loads each module once for all of its items, and a module whose
// load crashes or hangs costs one restart (and one time limit), not one per
// component.
#pragma once

#include "qxreg/worker/worker_client.h"

#include <cstddef>
#include <functional>
#include <string>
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

}  // namespace qxreg
