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

GroupedStream::GroupedStream(WorkerClient& worker, Done done) : worker_(worker), done_(std::move(done)) {}

void GroupedStream::Add(std::size_t index, const WorkItem& item) {
    // Answers already in first, which makes room ahead for this one.
    while (!queue_.empty() && worker_.AnswerWaiting()) AskOldest();
    if (item.request.empty()) {
        WorkerAnswer nothing;
        nothing.outcome = WorkerAnswer::kAnswered;
        done_(index, nothing);
        return;
    }
    const std::string module = Folded(item.module);
    auto failed = module.empty() ? failedLoads_.end() : failedLoads_.find(module);
    const Key key{module, item.request};
    auto known = answers_.find(key);
    auto waiting = waiting_.find(key);
    if (failed != failedLoads_.end()) {
        done_(index, failed->second);
    } else if (known != answers_.end()) {
        done_(index, known->second);
    } else if (waiting != waiting_.end()) {
        waiting->second.push_back(index);
    } else if (modulesAsked_.count(module) && module != lastModule_) {
        // Other modules' requests went to the worker since this module's: it
        // would load it again for this one alone, so this waits for them.
        heldBack_.emplace_back(index, item);
    } else {
        modulesAsked_.insert(module);
        lastModule_ = module;
        waiting_[key].push_back(index);
        queue_.push_back({module, item.request});
        // A crash or hang among many items is followed by a worker already started.
        if (++queued_ == 2) worker_.KeepStandby();
        Send();
    }
}

void GroupedStream::Finish() {
    while (!queue_.empty()) AskOldest();
    // What waited, in the order RunGrouped gives it: each module's together.
    std::vector<WorkItem> items;
    for (const auto& held : heldBack_) items.push_back(held.second);
    const std::vector<std::pair<std::size_t, WorkItem>> held = std::move(heldBack_);
    heldBack_.clear();
    lastModule_.clear();
    modulesAsked_.clear();
    for (std::size_t place : GroupedOrder(items)) Add(held[place].first, held[place].second);
    while (!queue_.empty()) AskOldest();
}

void GroupedStream::Send() {
    for (Queued& queued : queue_) {
        if (queued.sent || failedLoads_.count(queued.module)) continue;
        if (!worker_.SendAhead(queued.request)) return;
        queued.sent = true;
    }
}

void GroupedStream::AskOldest() {
    const Queued oldest = queue_.front();
    queue_.pop_front();
    const Key key{oldest.module, oldest.request};
    auto failed = oldest.module.empty() ? failedLoads_.end() : failedLoads_.find(oldest.module);
    if (failed != failedLoads_.end()) {
        Answered(key, failed->second);
        return;
    }
    const WorkerAnswer answer = worker_.Ask(oldest.request);
    if (!answer.answered()) {
        const bool lost = answer.outcome == WorkerAnswer::kCrashed || answer.outcome == WorkerAnswer::kHung;
        if (lost && answer.whileLoading && !oldest.module.empty()) failedLoads_.emplace(oldest.module, answer);
        // What was sent ahead went with the worker: to the next one.
        for (Queued& queued : queue_) queued.sent = false;
    }
    Answered(key, answer);
    Send();
}

void GroupedStream::Answered(const Key& key, const WorkerAnswer& answer) {
    answers_.emplace(key, answer);
    auto waiting = waiting_.find(key);
    if (waiting == waiting_.end()) return;
    const std::vector<std::size_t> indexes = std::move(waiting->second);
    waiting_.erase(waiting);
    for (std::size_t index : indexes) done_(index, answer);
}

}  // namespace qxreg
