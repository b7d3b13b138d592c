// The console tool at scale against the same work written by hand in one
// process (tool_baselines.h): doctor over many components in many modules
// (against the single pass timed inside the benchmark, and as a program of
// its own from its start), effects --create against creation in one process
// (likewise both ways) and against a process per effect, what a crashing and
// a hanging effect cost, and the listings at 10,000 components. The tool runs as a process of its own, as users run it,
// against hives the benchmark fills (QXREG_SANDBOX); its start is part of
// its time.
#include "bench/cases.h"
#include "bench/comparison.h"
#include "bench/effect_names.h"
#include "bench/effect_query_baseline.h"
#include "bench/module_copies.h"
#include "bench/stopwatch.h"
#include "bench/tool_baselines.h"
#include "bench/tool_process.h"
#include "common/unique_handle.h"
#include "testing/scratch/scratch_registry.h"
#include "qxreg/diagnosis/effect_creation.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/worker_client.h"

#include "QXServices.h"

#include <objbase.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr char kComponentRoot[] = "SOFTWARE\\Lorvane\\Component Installed\\";
constexpr char kEffectCategory[] = "SOFTWARE\\Lorvane\\Component Installed\\Category\\CATEGORY_Effect\\";
// The time limit of the runs with a hanging effect, the shortest the tool takes.
constexpr DWORD kTimeoutSeconds = 1;

// Hives the tool can be pointed at: the first ones of a scratch registry of
// their own.
struct ToolHives {
    std::unique_ptr<qxtest::ScratchRegistry> scratch;
    qxtest::ScratchRegistry::Hives hives;
    std::string sandbox;
    bool Use() const { return scratch->Use(hives); }
};

bool SetValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    qx::UniqueHKey key;
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
               ERROR_SUCCESS &&
           RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool SetText(const std::string& path, const char* name, const std::string& text) {
    return SetValue(HKEY_LOCAL_MACHINE, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::string NewId() {
    GUID id;
    CoCreateGuid(&id);
    return GuidText(id);
}

// A component record; a framework effect when className is given.
bool AddRecord(const std::string& id, const std::string& name, const std::string& file, const char* className) {
    const std::string key = kComponentRoot + id;
    if (!SetText(key, nullptr, name) || !SetText(key, "File", file)) return false;
    if (!className) return true;
    return SetText(key, "Class Name", className) && SetText(kEffectCategory + id, nullptr, name);
}

// A component as registered with a category, as most are; every tenth with
// an object map, every twentieth with the user's map too (agreeing).
bool AddDoctorRecord(int index, const std::string& file) {
    const std::string id = NewId(), name = EffectName(index);
    if (!AddRecord(id, name, file, nullptr) ||
        !SetText(std::string(kComponentRoot) + "Category\\CATEGORY_Bench\\" + id, nullptr, name))
        return false;
    GUID preset;
    CoCreateGuid(&preset);
    const std::string map = kComponentRoot + id + "\\Object ID Map";
    if (index % 10 == 0 && !SetValue(HKEY_LOCAL_MACHINE, map, "Preset", REG_BINARY, &preset, sizeof preset))
        return false;
    return index % 20 != 0 || SetValue(HKEY_CURRENT_USER, map, "Preset", REG_BINARY, &preset, sizeof preset);
}

// In use by this process when made.
bool NewHives(ToolHives& hives) {
    // A scratch registry is made with nothing redirected.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    hives.scratch.reset(new qxtest::ScratchRegistry);
    if (!hives.scratch->ok() || !hives.scratch->MakeHives(hives.hives)) return false;
    hives.sandbox = hives.scratch->path();
    return hives.Use();
}

// `count` framework effects, spread over the three test filter modules.
bool AddEffects(int count) {
    const char* const classes[] = {"CTestFilterA", "CTestFilterB", "CTestFilterC"};
    const char* const modules[] = {"qxtest_filter_a.dll", "qxtest_filter_b.dll", "qxtest_filter_c.dll"};
    for (int i = 0; i < count; ++i)
        if (!AddRecord(NewId(), EffectName(i), BinPath(modules[i % 3]), classes[i % 3])) return false;
    return true;
}

TimedBlock ToolSide(const std::string& sandbox, std::vector<std::string> arguments, bool& failed, DWORD exitCode = 0,
                    ToolOutput output = ToolOutput::kPipe) {
    return [&sandbox, arguments, &failed, exitCode, output](int) {
        ToolRun run = RunTool(sandbox, arguments, output);
        if (!run.started || run.exitCode != exitCode) failed = true;
        return run.microseconds;
    };
}

void RunDoctorCases(BenchContext& context) {
    const int modules = context.scale.smoke ? 4 : 100;
    const std::vector<int> sizes = context.scale.smoke ? std::vector<int>{20, 200} : std::vector<int>{1000, 10000};
    ModuleCopies copies(BinPath("fxbench_server.dll"), modules);
    if (!copies.ok()) return context.report.AddFailure("qxreg doctor", "the module copies could not be made");
    std::vector<ToolHives> hives(sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        if (!NewHives(hives[s])) return context.report.AddFailure("qxreg doctor", "no hives");
        for (int i = 0; i < sizes[s]; ++i)
            if (!AddDoctorRecord(i, copies.path(i)))
                return context.report.AddFailure("qxreg doctor", "components not registered");
    }
    std::vector<double> ours(sizes.size()), hand(sizes.size()), program(sizes.size());
    bool failed = false;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        if (!hives[s].Use() || DoctorByHand() != 0)
            return context.report.AddFailure("qxreg doctor", "the hand-written pass found problems");
        const std::string& sandbox = hives[s].sandbox;
        const std::vector<double> t = TimeSides(
            context.scale.Rounds(sizes[s] > 1000 ? 3 : 7), 1,
            {ToolSide(sandbox, {"doctor"}, failed), Timed([] { DoctorByHand(); }),
             [&sandbox, &failed](int) {
                 ToolRun run = RunProgram("fxbench_doctor_by_hand.exe", sandbox, {});
                 if (!run.started || run.exitCode != 0) failed = true;
                 return run.microseconds;
             }});
        ours[s] = t[0];
        hand[s] = t[1];
        program[s] = t[2];
    }
    if (failed) return context.report.AddFailure("qxreg doctor", "doctor found problems or did not run");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const std::string name =
            "qxreg doctor " + std::to_string(sizes[s]) + " components in " + std::to_string(modules) + " modules";
        context.report.AddRatio(name, ours[s], hand[s], 1.15);
        // The same pass from its own process start, its modules loaded in a process as small as the worker.
        context.report.AddRatio(name + " vs the hand-written pass as a program of its own", ours[s], program[s], 1.15);
    }
    context.report.AddRatio("qxreg doctor growth t(" + std::to_string(sizes[1]) + ")/t(" + std::to_string(sizes[0]) + ")",
                            ours[1], ours[0], 11.0);
}

// Makes effects [first, first + count) of the listing, each with a worker
// process of its own (the isolation a tool without a lasting worker pays); their total time.
double OneProcessPerEffect(const std::string& sandbox, const std::vector<qxreg::WorkerLine>& requests, bool& failed) {
    SetEnvironmentVariableA(qxreg::kSandboxVariable, sandbox.c_str());
    Stopwatch watch;
    for (const qxreg::WorkerLine& request : requests) {
        qxreg::WorkerClient worker(10, ToolPath());
        if (!worker.Ask(request).Find("created")) failed = true;
    }
    const double elapsed = watch.ElapsedMicroseconds();
    SetEnvironmentVariableA(qxreg::kSandboxVariable, nullptr);
    return elapsed;
}

void RunCreateCases(BenchContext& context) {
    const int effects = context.scale.smoke ? 10 : 200, alone = context.scale.smoke ? 2 : 20;
    ToolHives clean, faulty;
    if (!NewHives(faulty) || !AddEffects(effects) ||
        !AddRecord(NewId(), "Crashing", BinPath("qxreg_misbehaving_filters.dll"), "CToolCrashingFilter") ||
        !AddRecord(NewId(), "Hanging", BinPath("qxreg_misbehaving_filters.dll"), "CToolHangingFilter") ||
        !NewHives(clean) || !AddEffects(effects))
        return context.report.AddFailure("qxreg effects --create", "effects not registered");
    if (CreateEffectsByHand() != static_cast<std::size_t>(effects))
        return context.report.AddFailure("qxreg effects --create", "the hand-written creation failed");

    // The requests the tool sends for the first effects, for the process-per-effect side.
    std::vector<qxreg::WorkerLine> requests;
    {
        std::vector<ListedEffect> listed;
        HandWrittenEffectQuery(listed);
        for (int i = 0; i < alone && i < static_cast<int>(listed.size()); ++i) {
            qx::UniqueHKey key;
            char file[MAX_PATH] = "";
            DWORD size = sizeof file - 1;
            RegGetValueA(HKEY_LOCAL_MACHINE, (kComponentRoot + GuidText(listed[i].classId)).c_str(), "File",
                         RRF_RT_REG_SZ, nullptr, file, &size);
            requests.push_back(qxreg::CreateEffectRequest(listed[i].classId, listed[i].name, file));
        }
    }

    ToolHives empty;
    if (!NewHives(empty) || !clean.Use()) return context.report.AddFailure("qxreg effects --create", "no hives");

    bool failed = false;
    const std::string timeout = std::to_string(kTimeoutSeconds);
    const std::vector<std::string> create = {"effects", "--create", "--timeout", timeout};
    auto timedRun = [&](const ToolHives& hives, DWORD exitCode) {
        ToolRun run = RunTool(hives.sandbox, create);
        if (!run.started || run.exitCode != exitCode) failed = true;
        return run.microseconds;
    };
    const std::vector<double> t = TimeSides(
        context.scale.Rounds(5), 1,
        {[&](int) { return timedRun(clean, 0); },
         Timed([] { CreateEffectsByHand(); }),
         [&](int) { return OneProcessPerEffect(clean.sandbox, requests, failed) * effects / alone; },
         // What the crashing and the hanging effect add, from a pair of runs made one after the other.
         [&](int) {
             const double without = timedRun(clean, 0);
             return timedRun(faulty, 1) - without;
         },
         // A worker's restart: its first creation less a creation in a warm worker.
         [&](int) {
             SetEnvironmentVariableA(qxreg::kSandboxVariable, clean.sandbox.c_str());
             qxreg::WorkerClient worker(10, ToolPath());
             Stopwatch cold;
             worker.Ask(requests[0]);
             const double first = cold.ElapsedMicroseconds();
             Stopwatch warm;
             worker.Ask(requests[1]);
             const double again = warm.ElapsedMicroseconds();
             SetEnvironmentVariableA(qxreg::kSandboxVariable, nullptr);
             return first - again;
         },
         // The tool's own start and listing with nothing to make.
         [&](int) { return timedRun(empty, 0); },
         // The same hand-written creation as a program of its own, from its process start.
         [&](int) {
             ToolRun run = RunProgram("fxbench_create_by_hand.exe", clean.sandbox, {std::to_string(effects)});
             if (!run.started || run.exitCode != 0) failed = true;
             return run.microseconds;
         }});
    if (failed) return context.report.AddFailure("qxreg effects --create", "a run did not make what it should");
    const std::string name = "qxreg effects --create " + std::to_string(effects) + " effects";
    // A tool must start a process, which this in-process loop never pays.
    context.report.AddInformational(name, t[0], t[1], "none (a process start)");
    // The same target against the hand-written creation when it, too, is a command run from its start.
    context.report.AddRatio(name + " vs the hand-written creation as a program of its own", t[0], t[6], 2.0);
    context.report.AddRatio(name + " vs one process per effect (" + std::to_string(alone) + " timed, scaled)", t[0],
                            t[2], 0.10);
    context.report.AddRatio(name + ": a crashing and a hanging one cost vs " + timeout + " s limit + 2 restarts",
                            t[3], kTimeoutSeconds * 1e6 + 2 * t[4], 1.0);
    // The fixed costs behind the first row, each against the same hand-written creation.
    context.report.AddInformational("qxreg effects --create with nothing to make (the tool's start)", t[5], t[1],
                                    "a fixed cost");
    context.report.AddInformational("a worker's start (its first creation less a warm one)", t[4], t[1],
                                    "a fixed cost");
}

void RunListingCases(BenchContext& context) {
    const int components = context.scale.smoke ? 100 : 10000;
    ToolHives hives;
    if (!NewHives(hives) || !AddEffects(components))
        return context.report.AddFailure("qxreg listings", "effects not registered");
    bool failed = false;
    const std::string n = std::to_string(components);
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        Body byHand;
        ToolOutput output;
    } cases[] = {
        {"qxreg list " + n + " components", {"list", "CATEGORY_Effect"}, [] { ListByHand("CATEGORY_Effect"); },
         ToolOutput::kPipe},
        {"qxreg effects " + n + " components", {"effects"}, [] { EffectsByHand(); }, ToolOutput::kPipe},
        {"qxreg export --json " + n + " components", {"export", "--json"}, [] { ExportJsonByHand(); },
         ToolOutput::kPipe},
        // A character device: the runtime alone would write it a character at a time.
        {"qxreg list " + n + " components with stdout on NUL", {"list", "CATEGORY_Effect"},
         [] { ListByHand("CATEGORY_Effect"); }, ToolOutput::kNul},
    };
    for (const auto& c : cases) {
        const std::vector<double> t = TimeSides(context.scale.Rounds(5), 1,
                                                {ToolSide(hives.sandbox, c.arguments, failed, 0, c.output), Timed(c.byHand)});
        if (failed) return context.report.AddFailure(c.name, "the tool failed");
        context.report.AddRatio(c.name, t[0], t[1], 1.3);
    }
}

// An SDK host's start: effectmanager::EffectHost's set-up and its first
// query at N=100 against the hand-written lister, each timed inside a new
// process (fxbench_host_start), where nothing has started COM yet, so what a
// host's set-up pays for COM is in the figure.
void RunHostStartCase(BenchContext& context) {
    const int effects = 100;
    const std::string name = "effect host set-up and first query N=" + std::to_string(effects) +
                             " vs a hand-written lister, each in a new process";
    ToolHives hives;
    if (!NewHives(hives)) return context.report.AddFailure(name, "no hives");
    for (int i = 0; i < effects; ++i)
        if (QXRegisterServer(GetModuleHandleA(nullptr), EffectClassId(i), EffectName(i).c_str(), "CATEGORY_Effect",
                             nullptr, nullptr) != QXINTRFC_OK)
            return context.report.AddFailure(name, "effects not registered");
    bool failed = false;
    auto side = [&](const char* mode) -> TimedBlock {
        return [&, mode](int) {
            ToolRun run = RunProgram("fxbench_host_start.exe", hives.sandbox, {mode, std::to_string(effects)});
            if (!run.started || run.exitCode != 0) failed = true;
            return std::strtod(run.out.c_str(), nullptr);
        };
    };
    const std::vector<double> t = TimeSides(context.scale.Rounds(15), 1, {side("host"), side("lister")});
    if (failed) return context.report.AddFailure(name, "a side did not list every effect");
    context.report.AddRatio(name, t[0], t[1], 1.3);
}

}  // namespace

void RunToolCases(BenchContext& context) {
    RunHostStartCase(context);
    RunDoctorCases(context);
    RunCreateCases(context);
    RunListingCases(context);
}

}  // namespace bench
