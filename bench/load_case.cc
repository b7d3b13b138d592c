// The cost of loading the library: LoadLibrary and FreeLibrary of
// EffectManager.dll as installed (stripped, beside the installed runtime
// DLLs), each in a fresh process that has loaded nothing else, against a
// trivial C++ module built and installed the same way. The two alternate,
// so the machine's drift hits both. For comparison, the build tree's
// unstripped library loads the same way, and so does the trivial module built
// without the project's flags (no stack protector, whose guard set-up loads
// advapi32).
#include "bench/cases.h"
#include "bench/child_output.h"
#include "bench/comparison.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// Microseconds, or a negative number when the child did not load it. The
// timer sits in `bin`, so the loader finds the module's imports there first.
double TimedLoad(const std::string& bin, const char* module) {
    std::string output;
    if (!RunChild("\"" + bin + "\\fxbench_load_timer.exe\" \"" + bin + "\\" + module + "\"", &output)) return -1;
    double microseconds = -1;
    if (std::sscanf(output.c_str(), "loaded %lf", &microseconds) != 1) return -1;
    return microseconds;
}

}  // namespace

void RunLoadCase(BenchContext& context) {
    const std::string installed = context.installedBin;
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string build = length > 0 && length < MAX_PATH ? Folder(std::string(self, length)) : ".";
    const char* kLibrary = "EffectManager.dll";
    const char* kTrivial = "fxbench_trivial_module.dll";
    const char* kPlain = "fxbench_plain_module.dll";
    for (const char* file : {kLibrary, kTrivial, kPlain, "fxbench_load_timer.exe"})
        if (!Exists(installed + "\\" + file))
            return context.report.AddFailure("cold load of EffectManager.dll as installed",
                                             "no installed tree at " + installed + " (make bench installs it)");

    const int rounds = context.scale.Rounds(15);
    std::vector<double> library, trivial, unstripped, plain;
    for (int round = 0; round < rounds; ++round) {
        const bool libraryFirst = round % 2 == 0;
        const double first = TimedLoad(installed, libraryFirst ? kLibrary : kTrivial);
        const double second = TimedLoad(installed, libraryFirst ? kTrivial : kLibrary);
        const double buildTree = TimedLoad(build, kLibrary);
        const double unprotected = TimedLoad(installed, kPlain);
        if (first < 0 || second < 0 || buildTree < 0 || unprotected < 0)
            return context.report.AddFailure("cold load of EffectManager.dll as installed", "a load failed");
        library.push_back(libraryFirst ? first : second);
        trivial.push_back(libraryFirst ? second : first);
        unstripped.push_back(buildTree);
        plain.push_back(unprotected);
    }
    context.report.AddRatio("cold load of EffectManager.dll as installed vs trivial C++ module", Median(library),
                            Median(trivial), 1.5);
    context.report.AddInformational("cold load of EffectManager.dll: build tree (debug info) vs installed",
                                    Median(unstripped), Median(library), "what stripping saves");
    context.report.AddInformational("cold load of EffectManager.dll as installed vs trivial C++ module without "
                                    "the stack protector",
                                    Median(library), Median(plain), "what the flags' DLLs cost");
}

}  // namespace bench
