// QXCopyRegistryKey and QXDeleteRegistryKey of a tree of 1,000 keys with five
// values each, against RegCopyTreeA and RegDeleteTreeA. Each round makes one
// copy by either side and then deletes both, each side deleting the other's
// copy in alternate rounds, so every delete starts from an equal tree.
#include "bench/cases.h"
#include "bench/comparison.h"
#include "bench/registry_tree.h"
#include "bench/stopwatch.h"

#include "QXServices.h"
#include "common/unique_handle.h"

#include <string>

namespace bench {
namespace {

constexpr char kSource[] = "SOFTWARE\\QXBench\\Tree";
constexpr char kCopyA[] = "SOFTWARE\\QXBench\\Copy A";
constexpr char kCopyB[] = "SOFTWARE\\QXBench\\Copy B";

// RegCopyTreeA copies into a key that is already open, so the destination is created first, and
// that creation counts in the platform's time.
LONG PlatformCopy(const char* destination) {
    qx::UniqueHKey key;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, destination, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegCopyTreeA(HKEY_LOCAL_MACHINE, kSource, key.get());
}

template <typename F>
double Time(F&& body) {
    Stopwatch watch;
    body();
    return watch.ElapsedMicroseconds();
}

}  // namespace

// Builds the source once, then in each round times both copies, checks them, times both deletes
// and checks that nothing is left. The checks stay outside the timed blocks, and the ratios are
// reported only when every round has passed.
void RunTreeCases(BenchContext& context) {
    // 1 + 9 + 90 + 900 keys; a smoke run copies 1 + 2 + 4.
    const int full[] = {9, 10, 10};
    const int small[] = {2, 2};
    // Has to match the length of the array passed below: two entries in small, three in full.
    const int levels = context.scale.smoke ? 2 : 3;
    const std::string copyName = context.scale.smoke ? "tree copy (7 keys)" : "tree copy (1000 keys)";
    const std::string deleteName = context.scale.smoke ? "tree delete (7 keys)" : "tree delete (1000 keys)";
    if (!BuildTree(HKEY_LOCAL_MACHINE, kSource, context.scale.smoke ? small : full, levels)) {
        context.report.AddFailure(copyName, "source tree not built");
        return context.report.AddFailure(deleteName, "source tree not built");
    }
    const TreeShape source = MeasureTree(HKEY_LOCAL_MACHINE, kSource);

    std::vector<double> copyOurs, copyBaseline, deleteOurs, deleteBaseline;
    const int rounds = context.scale.Rounds(15);
    for (int round = 0; round < rounds; ++round) {
        // Ours copies to A in even rounds, to B in odd ones; the platform to the other.
        const char* oursCopy = round % 2 ? kCopyB : kCopyA;
        const char* platformCopy = round % 2 ? kCopyA : kCopyB;
        // Both lambdas write their results here by reference, so errors are looked at only after
        // both timings are taken.
        QXINTRFCRESULT copied = QXINTRFC_OK;
        LONG platformCopied = ERROR_SUCCESS;
        auto copyByOurs = [&] {
            copyOurs.push_back(
                Time([&] { copied = QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, kSource, oursCopy); }));
        };
        auto copyByPlatform = [&] {
            copyBaseline.push_back(Time([&] { platformCopied = PlatformCopy(platformCopy); }));
        };
        // The side that goes first changes each round, and the paths change with it: A is filled
        // first in every round, by ours in round 0 and by the platform in round 1.
        if (round % 2) {
            copyByPlatform();
            copyByOurs();
        } else {
            copyByOurs();
            copyByPlatform();
        }
        // Checked before the deletes, since their times compare only if both trees equal the
        // source. A bad copy therefore fails both rows.
        if (copied != QXINTRFC_OK || platformCopied != ERROR_SUCCESS ||
            !(MeasureTree(HKEY_LOCAL_MACHINE, oursCopy) == source) ||
            !(MeasureTree(HKEY_LOCAL_MACHINE, platformCopy) == source)) {
            context.report.AddFailure(copyName, "copies differ from the source");
            return context.report.AddFailure(deleteName, "copies differ from the source");
        }

        // Each side deletes the copy the other made.
        QXINTRFCRESULT deleted = QXINTRFC_OK;
        LONG platformDeleted = ERROR_SUCCESS;
        auto deleteByOurs = [&] {
            deleteOurs.push_back(Time([&] { deleted = QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, platformCopy); }));
        };
        auto deleteByPlatform = [&] {
            deleteBaseline.push_back(Time([&] { platformDeleted = RegDeleteTreeA(HKEY_LOCAL_MACHINE, oursCopy); }));
        };
        // The reverse of the copy order, which again puts A first. In round 0 the platform deletes
        // A, made by ours, and then ours deletes B; in round 1 ours deletes A, made by the
        // platform, and then the platform deletes B.
        if (round % 2) {
            deleteByOurs();
            deleteByPlatform();
        } else {
            deleteByPlatform();
            deleteByOurs();
        }
        // Both paths are used again in the next round with the sides swapped, so a key left here
        // would mix an old tree into a new copy.
        if (deleted != QXINTRFC_OK || platformDeleted != ERROR_SUCCESS ||
            MeasureTree(HKEY_LOCAL_MACHINE, kCopyA).keys || MeasureTree(HKEY_LOCAL_MACHINE, kCopyB).keys)
            return context.report.AddFailure(deleteName, "trees left after the deletes");
    }
    context.report.AddRatio(copyName, Median(copyOurs), Median(copyBaseline), 1.5);
    context.report.AddRatio(deleteName, Median(deleteOurs), Median(deleteBaseline), 1.2);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSource);
}

}  // namespace bench
