// An EffectQueryMessage answered by the effect manager with N effects
// registered, against the hand-written platform calls of the same query and
// against the System Device Enumerator listing a category of N filters (in a
// child process: see device_enumerator_peer.h).
//
// Each N has hives of its own, and every round measures all sizes and sides
// in turn (switching hives untimed), so the scaling ratio compares times
// taken side by side, not minutes apart on a machine whose load moves.
// Within a size, an untimed query comes first and ours and the baseline
// alternate in going next, so neither side always meets the same state of
// the machine (a cold hive, the wake after a child process).
#include "bench/cases.h"
#include "bench/comparison.h"
#include "bench/device_enumerator_peer.h"
#include "bench/effect_manager_host.h"
#include "bench/effect_names.h"
#include "bench/effect_query_baseline.h"

#include "QXServices.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

struct Size {
    int effects;
    RegistryIsolation::Hives hives;
    std::unique_ptr<DeviceEnumeratorCategory> peer;
};

bool RegisterEffects(int count) {
    for (int i = 0; i < count; ++i)
        if (QXRegisterServer(GetModuleHandleA(nullptr), EffectClassId(i), EffectName(i).c_str(), "CATEGORY_Effect",
                             nullptr, nullptr) != QXINTRFC_OK)
            return false;
    return true;
}

// Ours and the baseline list the same effects in the same order, each once.
bool ListsAgree(EffectManagerHost& host, int effects) {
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

}  // namespace

void RunEffectQueryCases(BenchContext& context) {
    std::vector<Size> sizes;
    for (int effects : context.scale.smoke ? std::vector<int>{2, 10, 100} : std::vector<int>{100, 1000, 10000})
        sizes.push_back(Size{effects, {}, nullptr});
    const int rounds = context.scale.Rounds(12);

    EffectManagerHost host;
    if (!host.ok()) return context.report.AddFailure("effect query", "no effect manager");
    for (Size& size : sizes) {
        const std::string name = Label("effect query", size.effects);
        size.peer.reset(new DeviceEnumeratorCategory(context.isolation));
        if (!context.isolation.MakeHives(size.hives) || !context.isolation.Use(size.hives) ||
            !RegisterEffects(size.effects) || !size.peer->GrowTo(size.effects))
            return context.report.AddFailure(name, "effects not registered");
        if (!ListsAgree(host, size.effects)) return context.report.AddFailure(name, "the lists differ");
    }

    // Per size: ours, the baseline, the device enumerator.
    std::vector<std::vector<std::vector<double>>> times(sizes.size(), std::vector<std::vector<double>>(3));
    bool peerListed = true;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            Size& size = sizes[(k + round) % sizes.size()];
            auto& sizeTimes = times[(k + round) % sizes.size()];
            if (!context.isolation.Use(size.hives)) return context.report.AddFailure("effect query", "hives lost");
            // Small queries are timed several at a time.
            const int calls = std::max(1, 500 / size.effects);
            // Untimed, so that neither timed side meets the hive cold.
            std::vector<ListedEffect> warm;
            HandWrittenEffectQuery(warm);
            const TimedBlock sides[3] = {
                Timed([&] { host.Query(nullptr); }),
                Timed([] {
                    std::vector<ListedEffect> effects;
                    HandWrittenEffectQuery(effects);
                }),
                [&](int) {
                    const double elapsed = TimeListingInChild(*size.peer);
                    if (elapsed < 0) peerListed = false;
                    return elapsed;
                },
            };
            // Ours and the baseline take turns at going first, more turns for
            // the short queries; the device enumerator, which starts a
            // process, comes after both.
            const int turns = size.effects >= 10000 ? 2 : size.effects >= 1000 ? 4 : 10;
            for (int turn = 0; turn < turns; ++turn) {
                const int first = (round + turn) % 2, second = 1 - first;
                sizeTimes[first].push_back(sides[first](calls) / calls);
                sizeTimes[second].push_back(sides[second](calls) / calls);
            }
            sizeTimes[2].push_back(sides[2](1));
        }
    }
    std::vector<double> t;
    for (auto& sizeTimes : times)
        for (auto& sideTimes : sizeTimes) t.push_back(Median(sideTimes));

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double ours = t[3 * i], baseline = t[3 * i + 1], peer = t[3 * i + 2];
        context.report.AddRatio(Label("effect query", sizes[i].effects), ours, baseline, 1.10);
        if (peerListed)
            context.report.AddRatio(Label("effect query vs device enumerator", sizes[i].effects), ours, peer, 0.70);
        else
            context.report.AddFailure(Label("effect query vs device enumerator", sizes[i].effects),
                                      "the device enumerator did not list the filters");
    }
    const std::size_t last = sizes.size() - 1;
    context.report.AddRatio("effect query scaling t(" + std::to_string(sizes[last].effects) + ")/t(" +
                                std::to_string(sizes[last - 1].effects) + ")",
                            t[3 * last], t[3 * (last - 1)], 11.0);
}

}  // namespace bench
