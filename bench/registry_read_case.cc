// QXGetRegistryStringValueData against the open, query and close it stands for.
#include "bench/cases.h"
#include "bench/comparison.h"

#include "QXServices.h"
#include "common/unique_handle.h"

#include <cstring>

namespace bench {
namespace {

// Opened below HKEY_LOCAL_MACHINE, which is redirected while the cases run, so the key lies in the
// scratch hive.
constexpr char kKey[] = "SOFTWARE\\QXBench\\Read";
constexpr char kValue[] = "Text";
constexpr char kText[] = "C:\\Program Files\\Lorvane\\Effects\\fx.dll";

}  // namespace

// Writes one string, checks that both ways of reading return it, and only then times them against
// each other.
void RunRegistryReadCase(BenchContext& context) {
    const char* name = "registry read";
    {
        // The block closes the writing handle before the reads start. sizeof kText counts the
        // terminator, so the stored string is terminated.
        qx::UniqueHKey key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
                ERROR_SUCCESS ||
            RegSetValueExA(key.get(), kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kText), sizeof kText) !=
                ERROR_SUCCESS)
            return context.report.AddFailure(name, "value not written");
    }

    char ours[256];
    DWORD needed = 0;
    auto readOurs = [&] {
        return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, kValue, ours, sizeof ours, &needed);
    };
    char baseline[256];
    // Opens and closes the key on every call, as key goes out of scope at each return; keeping it
    // open would leave only the query to compare.
    auto readBaseline = [&] {
        qx::UniqueHKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
        DWORD size = sizeof baseline;
        DWORD type = REG_NONE;
        return RegQueryValueExA(key.get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(baseline), &size) ==
                   ERROR_SUCCESS &&
               type == REG_SZ;
    };
    // Checked here once because the timed lambdas discard their results, so a failing read would
    // otherwise be timed like a good one.
    if (readOurs() != QXINTRFC_OK || !readBaseline() || std::strcmp(ours, kText) || std::strcmp(baseline, kText))
        return context.report.AddFailure(name, "reads disagree");

    const Timing t = Compare(
        context.scale.Rounds(201), context.scale.Calls(50), [&] { readOurs(); }, [&] { readBaseline(); });
    // The limit is a ratio: against a baseline of 10 microseconds, 1.05 leaves room for 10.5.
    context.report.AddRatio(name, t.oursMicroseconds, t.baselineMicroseconds, 1.05);
}

}  // namespace bench
