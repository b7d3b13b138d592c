// QXGetIniFileStringValueData against GetPrivateProfileStringA, for a short
// value and for one of 5,000 characters. The long value takes four reads by
// design (a private buffer of 1024 bytes, doubled until the value fits), the
// platform one: that row has no target of its own.
#include "bench/cases.h"
#include "bench/comparison.h"

#include "QXServices.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr char kSection[] = "fxbench";

class ScratchIniFile {
public:
    ScratchIniFile() {
        char folder[MAX_PATH];
        DWORD length = GetTempPathA(MAX_PATH, folder);
        if (length == 0 || length >= MAX_PATH) return;
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof name, "%sfxbench-%lu.ini", folder, GetCurrentProcessId());
        path_ = name;
    }
    ~ScratchIniFile() {
        if (!path_.empty()) DeleteFileA(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void Measure(BenchContext& context, const ScratchIniFile& file, const char* key, const std::string& value,
             const std::string& name, double limit) {
    if (!WritePrivateProfileStringA(kSection, key, value.c_str(), file.path().c_str()))
        return context.report.AddFailure(name, "value not written");
    // Room for the value, as a caller who knows its settings gives.
    std::vector<char> ours(value.size() < 256 ? 256 : 8192), baseline(ours.size());
    DWORD needed = 0;
    auto readOurs = [&] {
        return QXGetIniFileStringValueData(file.path().c_str(), kSection, key, ours.data(),
                                           static_cast<DWORD>(ours.size()), &needed);
    };
    auto readBaseline = [&] {
        return GetPrivateProfileStringA(kSection, key, "", baseline.data(), static_cast<DWORD>(baseline.size()),
                                        file.path().c_str());
    };
    if (readOurs() != QXINTRFC_OK || readBaseline() != value.size() || value != ours.data() || value != baseline.data())
        return context.report.AddFailure(name, "reads disagree");

    const Timing t = Compare(
        context.scale.Rounds(201), context.scale.Calls(20), [&] { readOurs(); }, [&] { readBaseline(); });
    if (limit > 0)
        context.report.AddRatio(name, t.oursMicroseconds, t.baselineMicroseconds, limit);
    else
        context.report.AddInformational(name, t.oursMicroseconds, t.baselineMicroseconds, "none (4 reads by design)");
}

}  // namespace

void RunIniReadCases(BenchContext& context) {
    ScratchIniFile file;
    if (file.path().empty()) return context.report.AddFailure("INI read", "no temporary folder");
    Measure(context, file, "Short", "44100", "INI read short value", 1.10);
    Measure(context, file, "Long", std::string(5000, 'x'), "INI read 5000-character value", 0);
}

}  // namespace bench
