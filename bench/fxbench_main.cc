// fxbench: our services against the raw platform, in one process.
//   fxbench [--smoke] [--only CASE]... [--csv PATH] [--installed BIN]
// --smoke runs every case with minimal repetitions (a check that the run
// works, not a measurement); --only runs the named cases alone (registry,
// ini, instantiation, tree, effects, steadiness, load, tool). The rows also go
// to PATH, by default bench.csv in the folder above the executable's (build/ for
// build/bin/fxbench.exe). BIN is the installed tree's bin folder that the load
// case loads from, by default bench-install\bin beside that folder's bin.
#include "bench/cases.h"
#include "bench/device_enumerator_peer.h"
#include "bench/report.h"
#include "testing/scratch/scratch_registry.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

// The folder above the executable's folder, with `below` appended.
std::string BesideBin(const char* below, const char* otherwise) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return otherwise;
    std::string text(path, length);
    for (int i = 0; i < 2; ++i) {
        const std::size_t slash = text.find_last_of("\\/");
        if (slash == std::string::npos) return otherwise;
        text.erase(slash);
    }
    return text + below;
}

struct ComApartment {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

struct Case {
    const char* name;
    void (*run)(bench::BenchContext&);
};
const Case kCases[] = {
    {"registry", bench::RunRegistryReadCase},       {"ini", bench::RunIniReadCases},
    {"instantiation", bench::RunInstantiationCase}, {"tree", bench::RunTreeCases},
    {"effects", bench::RunEffectQueryCases},        {"steadiness", bench::RunSteadinessCases},
    {"load", bench::RunLoadCase},
    {"tool", bench::RunToolCases},
};

}  // namespace

int main(int argc, char** argv) {
    ComApartment com;
    if (FAILED(com.hr)) {
        std::fprintf(stderr, "fxbench: CoInitializeEx failed: 0x%08lx\n", static_cast<unsigned long>(com.hr));
        return 1;
    }
    if (argc == 4 && !std::strcmp(argv[1], bench::kDeviceEnumeratorChildSwitch))
        return bench::RunDeviceEnumeratorChild(argv[2], argv[3]);

    bench::Scale scale;
    std::set<std::string> only;
    std::string csv = BesideBin("\\bench.csv", "bench.csv");
    std::string installed = BesideBin("\\bench-install\\bin", "bench-install\\bin");
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--smoke")) {
            scale.smoke = true;
        } else if (!std::strcmp(argv[i], "--csv") && i + 1 < argc) {
            csv = argv[++i];
        } else if (!std::strcmp(argv[i], "--installed") && i + 1 < argc) {
            installed = argv[++i];
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only.insert(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: fxbench [--smoke] [--only CASE]... [--csv PATH] [--installed BIN]\n");
            return 2;
        }
    }
    for (const std::string& name : only)
        if (std::none_of(std::begin(kCases), std::end(kCases), [&](const Case& c) { return name == c.name; })) {
            std::fprintf(stderr, "fxbench: no case %s\n", name.c_str());
            return 2;
        }

    bench::Report report;
    {
        qxtest::ScratchRegistry isolation;
        if (!isolation.ok()) {
            std::fprintf(stderr, "fxbench: cannot isolate the registry\n");
            return 1;
        }
        bench::BenchContext context{scale, report, isolation, installed};
        std::printf("fxbench%s\n", scale.smoke ? " (smoke run: minimal repetitions, figures not meaningful)" : "");
        // Each case starts from empty hives.
        for (const Case& c : kCases) {
            if (!only.empty() && !only.count(c.name)) continue;
            if (!isolation.Renew()) {
                std::fprintf(stderr, "fxbench: cannot renew the registry isolation\n");
                return 1;
            }
            c.run(context);
        }
    }
    std::printf("\n");
    report.PrintTable();
    if (!report.WriteCsv(csv)) {
        std::fprintf(stderr, "fxbench: cannot write %s\n", csv.c_str());
        return 1;
    }
    std::printf("\n%s; rows written to %s\n", report.AllMet() ? "every target met" : "some targets NOT met",
                csv.c_str());
    return 0;
}
