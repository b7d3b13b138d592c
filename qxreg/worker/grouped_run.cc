#include "qxreg/worker/grouped_run.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

namespace qxreg {
namespace {

// Kernel32's own lower-casing (user32's costs every process that loads it a
// window-station connection).
std::string Folded(const std::string& text) {
    if (text.empty()) return text;
    std::string folded(text.size(), '\0');
    const int size = static_cast<int>(text.size());
    if (LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, text.data(), size, &folded[0], size) != size) return text;
    return folded;
}

}  // namespace

std::vector<std::size_t> GroupedOrder(const std::vector<WorkItem>& items) {
    std::map<std::string, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto found = groupOf.emplace(Folded(items[i].module), groups.size());
        if (found.second) groups.emplace_back();
        groups[found.first->second].push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (const auto& group : groups) order.insert(order.end(), group.begin(), group.end());
    return order;
}

void RunGrouped(WorkerClient& worker, const std::vector<WorkItem>& items,
                const std::function<void(std::size_t index, const WorkerAnswer& answer)>& done) {
    // A crash or hang among many items is followed by a worker already started.
    if (items.size() > 1) worker.KeepStandby();
    const std::vector<std::size_t> order = GroupedOrder(items);
    std::vector<std::string> modules(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) modules[i] = Folded(items[i].module);
    // Whether the item at a place in the order is sent to the worker: a
    // request asked before within the module's group is not.
    std::vector<bool> sent(order.size());
    {
        std::string group;
        std::set<WorkerLine> asked;
        for (std::size_t place = 0; place < order.size(); ++place) {
            const std::size_t index = order[place];
            if (modules[index] != group) {
                group = modules[index];
                asked.clear();
            }
            sent[place] = !items[index].request.empty() && asked.insert(items[index].request).second;
        }
    }

    std::map<std::string, WorkerAnswer> failedLoads;
    auto loadFailed = [&](std::size_t index) {
        return !modules[index].empty() && failedLoads.count(modules[index]) != 0;
    };
    std::string group;
    std::map<WorkerLine, WorkerAnswer> answered;
    std::size_t ahead = 0;  // the places before it are asked or sent ahead
    for (std::size_t place = 0; place < order.size(); ++place) {
        const std::size_t index = order[place];
        const WorkItem& item = items[index];
        if (item.request.empty()) {
            WorkerAnswer nothing;
            nothing.outcome = WorkerAnswer::kAnswered;
            done(index, nothing);
            continue;
        }
        if (loadFailed(index)) {
            done(index, failedLoads.find(modules[index])->second);
            continue;
        }
        if (modules[index] != group) {
            group = modules[index];
            answered.clear();
        }
        auto known = answered.find(item.request);
        if (known != answered.end()) {
            done(index, known->second);
            continue;
        }
        // This request and the next ones go to the worker before the answer
        // is read, so it goes from one to the next without waiting.
        for (ahead = std::max(ahead, place); ahead < order.size(); ++ahead) {
            const std::size_t next = order[ahead];
            if (sent[ahead] && !loadFailed(next) && !worker.SendAhead(items[next].request)) break;
        }
        WorkerAnswer answer = worker.Ask(item.request);
        answered.emplace(item.request, answer);
        const bool lost = answer.outcome == WorkerAnswer::kCrashed || answer.outcome == WorkerAnswer::kHung;
        if (lost && answer.whileLoading && !modules[index].empty()) failedLoads.emplace(modules[index], answer);
        // What was sent ahead went with a worker that did not answer.
        if (!answer.answered()) ahead = place + 1;
        done(index, answer);
    }
}

}  // namespace qxreg
