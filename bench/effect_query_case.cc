// An EffectQueryMessage answered by the effect manager with N effects
// registered, three ways: a first query (a new effect manager, nothing kept),
// a query repeated with nothing changed (the kept listing), and the query
// right after another process changed an effect's name. Against the
// hand-written two-pass platform calls of the same query and the System
// Device Enumerator listing a category of N filters (in a child process: see
// device_enumerator_peer.h).
//
// Each N has hives of its own, and every round measures all sizes and sides
// in turn (switching hives untimed), so the ratios compare times taken side
// by side, not minutes apart on a machine whose load moves. The query after
// a change is compared with first queries made next to it. Within a size,
// an untimed query comes first and the first query and the baseline
// alternate in going next, so neither side always meets the same state of
// the machine (a cold hive, the wake after a child process).
#include "bench/cases.h"
#include "bench/child_output.h"
#include "bench/comparison.h"
#include "bench/device_enumerator_peer.h"
#include "bench/effect_names.h"
#include "bench/effect_query_baseline.h"
#include "bench/stopwatch.h"

#include "QXServices.h"

#include <EffectHost.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

// The benchmark as a host: the public set-up and one effect manager, which a
// restart replaces; with no other manager alive, a new one's first query
// starts from nothing kept. fxbench gives its thread COM itself.
class BenchHost {
public:
    bool ok() const { return manager_ != nullptr; }
    void Restart() {
        manager_.reset();
        manager_ = setup_.CreateManager();
    }
    // One EffectQueryMessage; the reply's names in order when `names` is given.
    bool Query(std::vector<std::string>* names) {
        if (effectmanager::QueryEffects(*manager_, effects_) != effectmanager::QueryStatus::Listed) return false;
        if (names)
            for (const effectmanager::Effect& effect : effects_) names->push_back(effect.name);
        return true;
    }

private:
    effectmanager::HostSetup setup_{"fxbench", effectmanager::ComSetUp::ByCaller};
    effectmanager::ComponentPtr<ambrel::CEffectManager> manager_ = setup_.CreateManager();
    std::vector<effectmanager::Effect> effects_;
};

struct Size {
    int effects;
    qxtest::ScratchRegistry::Hives hives;
    std::unique_ptr<DeviceEnumeratorCategory> peer;
    std::string name;  // effect 0's, as the last rename left it
};

bool RegisterEffects(int count) {
    for (int i = 0; i < count; ++i)
        if (QXRegisterServer(GetModuleHandleA(nullptr), EffectClassId(i), EffectName(i).c_str(), "CATEGORY_Effect",
                             nullptr, nullptr) != QXINTRFC_OK)
            return false;
    return true;
}

// Ours and the baseline list the same effects in the same order, each once.
bool ListsAgree(BenchHost& host, int effects) {
    std::vector<std::string> ours;
    if (!host.Query(&ours)) return false;
    std::vector<ListedEffect> listed;
    if (!HandWrittenEffectQuery(listed) || listed.size() != ours.size()) return false;
    std::vector<std::string> expected;
    for (int i = 0; i < effects; ++i) expected.push_back(EffectName(i));
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (listed[i].name != ours[i]) return false;
    std::sort(ours.begin(), ours.end());
    return ours == expected;
}

std::string Label(const char* what, int effects) { return std::string(what) + " N=" + std::to_string(effects); }

// Another process (the platform's reg.exe) gives effect 0 a new name.
bool RenameInOtherProcess(const Size& size, const std::string& name) {
    const std::string key = "HKCU\\" + size.hives.machinePath + "\\SOFTWARE\\Lorvane\\Component Installed\\" +
                            GuidText(EffectClassId(0));
    return RunChild("reg.exe add \"" + key + "\" /ve /d \"" + name + "\" /f", nullptr);
}

// Sides of a size, in the order of the times kept for it.
enum Side { kFirst, kBaseline, kPeer, kKept, kAfterChange, kFirstAfterChange, kSides };

}  // namespace

void RunEffectQueryCases(BenchContext& context) {
    std::vector<Size> sizes;
    for (int effects : context.scale.smoke ? std::vector<int>{2, 10, 100} : std::vector<int>{100, 1000, 10000})
        sizes.push_back(Size{effects, {}, nullptr, EffectName(0)});
    const int rounds = context.scale.Rounds(12);

    BenchHost host;
    if (!host.ok()) return context.report.AddFailure("effect query", "no effect manager");
    for (Size& size : sizes) {
        const std::string name = Label("effect query", size.effects);
        size.peer.reset(new DeviceEnumeratorCategory(context.isolation));
        if (!context.isolation.MakeHives(size.hives) || !context.isolation.Use(size.hives) ||
            !RegisterEffects(size.effects) || !size.peer->GrowTo(size.effects))
            return context.report.AddFailure(name, "effects not registered");
        if (!ListsAgree(host, size.effects)) return context.report.AddFailure(name, "the lists differ");
    }

    std::vector<std::vector<std::vector<double>>> times(sizes.size(), std::vector<std::vector<double>>(kSides));
    bool peerListed = true, changesSeen = true;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const std::size_t index = (k + round) % sizes.size();
            Size& size = sizes[index];
            auto& sizeTimes = times[index];
            if (!context.isolation.Use(size.hives)) return context.report.AddFailure("effect query", "hives lost");
            // Small queries are timed several at a time.
            const int calls = std::max(1, 500 / size.effects);
            // Untimed, so that neither timed side meets the hive cold.
            std::vector<ListedEffect> warm;
            HandWrittenEffectQuery(warm);
            const TimedBlock sides[2] = {
                // A new effect manager each time (made untimed), the only one alive.
                [&](int count) {
                    double elapsed = 0;
                    for (int i = 0; i < count; ++i) {
                        host.Restart();
                        Stopwatch watch;
                        host.Query(nullptr);
                        elapsed += watch.ElapsedMicroseconds();
                    }
                    return elapsed;
                },
                Timed([] {
                    std::vector<ListedEffect> effects;
                    HandWrittenEffectQuery(effects);
                }),
            };
            // The first query and the baseline take turns at going first,
            // more turns for the short queries; the device enumerator, which
            // starts a process, comes after both.
            const int turns = size.effects >= 10000 ? 2 : size.effects >= 1000 ? 4 : 10;
            for (int turn = 0; turn < turns; ++turn) {
                const int first = (round + turn) % 2, second = 1 - first;
                sizeTimes[first].push_back(sides[first](calls) / calls);
                sizeTimes[second].push_back(sides[second](calls) / calls);
            }

            // The manager of the last first query keeps its listing: repeated
            // queries with nothing changed.
            host.Query(nullptr);
            const int keptCalls = std::max(3, 20000 / size.effects);
            sizeTimes[kKept].push_back(Timed([&] { host.Query(nullptr); })(keptCalls) / keptCalls);

            // Another process renames effect 0; the next query must show it.
            // It is paired with a first query (a new manager) made next to
            // it, in turns before and after it. Each side comes after a child
            // process that wrote the name (the first query's child writes
            // the name it already has) and an untimed hand-written query, and
            // both take the reply's names, which the query after the change
            // needs to show it saw the change. More pairs for the short
            // queries.
            const int pairs = size.effects >= 10000 ? 2 : size.effects >= 1000 ? 5 : 10;
            for (int pair = 0; pair < pairs; ++pair) {
                const bool changeFirst = (round + pair) % 2 == 0;
                auto timeFirst = [&] {
                    if (!RenameInOtherProcess(size, size.name)) changesSeen = false;
                    HandWrittenEffectQuery(warm);
                    host.Restart();
                    std::vector<std::string> names;
                    Stopwatch watch;
                    host.Query(&names);
                    sizeTimes[kFirstAfterChange].push_back(watch.ElapsedMicroseconds());
                };
                if (!changeFirst) timeFirst();
                const std::string renamed = EffectName(0) + ((round * pairs + pair) % 2 ? "" : " renamed");
                if (!RenameInOtherProcess(size, renamed)) {
                    changesSeen = false;
                    break;
                }
                size.name = renamed;
                HandWrittenEffectQuery(warm);
                std::vector<std::string> names;
                Stopwatch watch;
                host.Query(&names);
                sizeTimes[kAfterChange].push_back(watch.ElapsedMicroseconds());
                if (std::find(names.begin(), names.end(), renamed) == names.end()) changesSeen = false;
                if (changeFirst) timeFirst();
            }

            const double elapsed = TimeListingInChild(*size.peer);
            if (elapsed < 0) peerListed = false;
            sizeTimes[kPeer].push_back(elapsed);
        }
    }
    std::vector<std::vector<double>> t(sizes.size(), std::vector<double>(kSides));
    for (std::size_t i = 0; i < sizes.size(); ++i)
        for (int side = 0; side < kSides; ++side) t[i][side] = Median(times[i][side]);

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int n = sizes[i].effects;
        context.report.AddRatio(Label("effect query first", n), t[i][kFirst], t[i][kBaseline], 0.85);
        if (peerListed) {
            context.report.AddRatio(Label("effect query first vs device enumerator", n), t[i][kFirst], t[i][kPeer],
                                    0.55);
            const std::string kept = Label("effect query kept vs device enumerator", n);
            if (n >= 1000)
                context.report.AddRatio(kept, t[i][kKept], t[i][kPeer], 0.01);
            else
                context.report.AddInformational(kept, t[i][kKept], t[i][kPeer], "targets from N=1000");
        } else {
            context.report.AddFailure(Label("effect query vs device enumerator", n),
                                      "the device enumerator did not list the filters");
        }
        if (changesSeen)
            context.report.AddRatio(Label("effect query after another process's change vs first", n),
                                    t[i][kAfterChange], t[i][kFirstAfterChange], 1.00);
        else
            context.report.AddFailure(Label("effect query after another process's change", n),
                                      "a change was not made or not seen");
    }
    const std::size_t last = sizes.size() - 1;
    context.report.AddRatio("effect query first scaling t(" + std::to_string(sizes[last].effects) + ")/t(" +
                                std::to_string(sizes[last - 1].effects) + ")",
                            t[last][kFirst], t[last - 1][kFirst], 11.0);
}

}  // namespace bench
