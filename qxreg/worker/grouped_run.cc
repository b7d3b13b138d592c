#include "qxreg/worker/grouped_run.h"

#include <windows.h>

#include <map>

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
    std::map<std::string, WorkerAnswer> failedLoads;
    // Within a module's group, a request asked before is not asked again.
    std::string group;
    std::map<WorkerLine, WorkerAnswer> answered;
    for (std::size_t index : GroupedOrder(items)) {
        const WorkItem& item = items[index];
        if (item.request.empty()) {
            WorkerAnswer nothing;
            nothing.outcome = WorkerAnswer::kAnswered;
            done(index, nothing);
            continue;
        }
        const std::string module = Folded(item.module);
        auto failed = module.empty() ? failedLoads.end() : failedLoads.find(module);
        if (failed != failedLoads.end()) {
            done(index, failed->second);
            continue;
        }
        if (module != group) {
            group = module;
            answered.clear();
        }
        auto known = answered.find(item.request);
        if (known != answered.end()) {
            done(index, known->second);
            continue;
        }
        WorkerAnswer answer = worker.Ask(item.request);
        answered.emplace(item.request, answer);
        const bool lost = answer.outcome == WorkerAnswer::kCrashed || answer.outcome == WorkerAnswer::kHung;
        if (lost && answer.whileLoading && !module.empty()) failedLoads.emplace(module, answer);
        done(index, answer);
    }
}

}  // namespace qxreg
