// Steadiness: the handles and private bytes of the process before and after
// many calls of each exported function must be the same. Each function gets
// as many calls as fit in a few seconds, at most 100,000, after a warm-up
// that lets first-use caches settle. Functions that undo each other run in
// pairs, so every call takes its main path and the registry stays the same
// size. QXCreateInstance keeps one load per object by design: it runs in
// rounds that end with the QXFreeUnusedLibraries that gives them back.
#include "bench/bench_server_registration.h"
#include "bench/cases.h"
#include "bench/com_ptr.h"
#include "bench/effect_manager_host.h"
#include "bench/process_usage.h"
#include "bench/stopwatch.h"

#include "QXServices.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr int kMostCalls = 100000;
constexpr double kBudgetPerFunctionUs = 2.5e6;
constexpr int kRoundOfCreations = 1000;

struct SteadyCall {
    std::string functions;
    std::function<bool()> call;       // false when the call did not succeed
    std::function<void()> round_end;  // after every kRoundOfCreations calls, and at the end
};

std::string Kilobytes(SIZE_T bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    return text;
}

void Measure(BenchContext& context, const SteadyCall& steady) {
    const int rounds = steady.round_end ? kRoundOfCreations : 0;
    int failures = 0;
    auto run = [&](int calls) {
        for (int i = 0; i < calls; ++i) {
            if (!steady.call()) ++failures;
            if (rounds && (i + 1) % rounds == 0) steady.round_end();
        }
        if (steady.round_end) steady.round_end();
    };

    // The warm-up also prices a call.
    const int warmUp = context.scale.smoke ? 5 : 300;
    Stopwatch watch;
    run(warmUp);
    const double cost = watch.ElapsedMicroseconds() / warmUp;
    int calls = context.scale.smoke ? 20 : static_cast<int>(kBudgetPerFunctionUs / cost);
    calls = std::max(1000, std::min(kMostCalls, calls));
    if (context.scale.smoke) calls = 20;
    if (rounds && calls > rounds) calls -= calls % rounds;
    if (failures) return context.report.AddFailure("steady " + steady.functions, "the calls fail");

    const ProcessUsage before = MeasureProcessUsage();
    Stopwatch timed;
    run(calls);
    const double perCall = timed.ElapsedMicroseconds() / calls;
    const ProcessUsage after = MeasureProcessUsage();

    const long handleGrowth = after.handles - before.handles;
    const long long byteGrowth = static_cast<long long>(after.private_bytes) - static_cast<long long>(before.private_bytes);
    char name[512];
    std::snprintf(name, sizeof name, "steady %s x%d: handles %ld->%ld; private %s->%s", steady.functions.c_str(),
                  calls, before.handles, after.handles, Kilobytes(before.private_bytes).c_str(),
                  Kilobytes(after.private_bytes).c_str());
    Row row{name, FormatMicroseconds(perCall), "", "", "no growth", false};
    row.met = before.handles >= 0 && failures == 0 && handleGrowth == 0 && byteGrowth <= 0;
    if (failures) row.target = "no growth (" + std::to_string(failures) + " calls failed)";
    context.report.Add(row);
}

LONG WriteText(HKEY root, const char* path, const char* name, const char* text) {
    return QXSetRegistryStringValueData(root, path, name, text) == QXINTRFC_OK ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

std::string ScratchIniPath() {
    char folder[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(folder) + "fxbench-steady-" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// {C1F400A4-3F08-11D3-9F0B-006008039E37}: the Null Renderer, a stock DirectShow filter.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

using SelfRegistration = HRESULT(STDAPICALLTYPE*)();

SelfRegistration ModuleEntry(const char* name) {
    return reinterpret_cast<SelfRegistration>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("EffectManager.dll"), name)));
}

}  // namespace

void RunSteadinessCases(BenchContext& context) {
    // The counters' own first use allocates; not inside a measurement.
    MeasureProcessUsage();

    const char kKey[] = "SOFTWARE\\QXBench\\Steady";
    const char kCategory[] = "CATEGORY_Steady";
    BenchServerRegistration server(context.isolation);
    if (!server.error().empty()) return context.report.AddFailure("steadiness", server.error());
    const CLSID component = server.class_id();
    HMODULE serverModule = GetModuleHandleA("fxbench_server.dll");

    // What the read calls find: a value, a copy source, a category of three
    // components, an object with a setting, effects and an INI file.
    GUID members[3], object = {}, scratchComponent = {};
    bool arranged = WriteText(HKEY_LOCAL_MACHINE, kKey, "Text", "steady value") == ERROR_SUCCESS &&
                    WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Source\\Child", "Name", "child") == ERROR_SUCCESS &&
                    WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Source", "Name", "source") == ERROR_SUCCESS &&
                    SUCCEEDED(CoCreateGuid(&scratchComponent));
    for (GUID& member : members)
        arranged = arranged && SUCCEEDED(CoCreateGuid(&member)) &&
                   QXRegisterServer(serverModule, member, "Steady member", kCategory, nullptr, nullptr) == QXINTRFC_OK &&
                   QXRegisterServer(serverModule, member, "Steady effect", "CATEGORY_Effect", nullptr, nullptr) == QXINTRFC_OK;
    QXCLIENTID client = {"fxbench"};
    const DWORD gain = 42;
    arranged = arranged && QXGenerateObjectID(component, "Steady object", &object, TRUE) == QXINTRFC_OK &&
               QXSaveObjectPropertyValue(component, object, client, FALSE, "Gain", QXVALUETYPE_DWORD, &gain,
                                         sizeof gain) == QXINTRFC_OK;
    const std::string ini = ScratchIniPath();
    arranged = arranged && !ini.empty() && WritePrivateProfileStringA("Steady", "Rate", "44100", ini.c_str());
    EffectManagerHost manager;
    SelfRegistration registerServer = ModuleEntry("DllRegisterServer"), unregisterServer = ModuleEntry("DllUnregisterServer");
    if (!arranged || !manager.ok() || !registerServer || !unregisterServer) {
        if (!ini.empty()) DeleteFileA(ini.c_str());
        return context.report.AddFailure("steadiness", "the calls' state not arranged");
    }

    char text[1024];
    DWORD needed = 0;
    const std::vector<SteadyCall> steadyCalls = {
        {"QXConvertCLSIDToString", [&] { return QXConvertCLSIDToString(component, text, 39) == QXINTRFC_OK; }, nullptr},
        {"QXQueryRegistrySubKeyNameForComponent",
         [&] { return QXQueryRegistrySubKeyNameForComponent(component, text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXGetRegistryStringValueData",
         [&] { return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, "Text", text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXSetRegistryStringValueData + QXDeleteRegistryValueName",
         [&] {
             return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, "Scratch", "scratch value") == QXINTRFC_OK &&
                    QXDeleteRegistryValueName(HKEY_LOCAL_MACHINE, kKey, "Scratch") == QXINTRFC_OK;
         }, nullptr},
        {"QXAddRegistryKey + QXDeleteRegistryKey",
         [&] {
             return QXAddRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Added") == QXINTRFC_OK &&
                    QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Added") == QXINTRFC_OK;
         }, nullptr},
        {"QXCopyRegistryKey + QXDeleteRegistryKey",
         [&] {
             return QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Source",
                                      "SOFTWARE\\QXBench\\Steady\\Copy") == QXINTRFC_OK &&
                    QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Copy") == QXINTRFC_OK;
         }, nullptr},
        {"QXRegisterServer + QXUnregisterServer",
         [&] {
             return QXRegisterServer(serverModule, scratchComponent, "Scratch", kCategory, nullptr, nullptr) == QXINTRFC_OK &&
                    QXUnregisterServer(scratchComponent, kCategory, nullptr, nullptr) == QXINTRFC_OK;
         }, nullptr},
        {"QXRegisterServerEx + QXUnregisterServer",
         [&] {
             return QXRegisterServerEx(serverModule, scratchComponent, "Scratch", kCategory, nullptr, nullptr, 1) == QXINTRFC_OK &&
                    QXUnregisterServer(scratchComponent, kCategory, nullptr, nullptr) == QXINTRFC_OK;
         }, nullptr},
        {"QXEnumComponents",
         [&] {
             CLSID ids[3];
             DWORD count = 3;
             return QXEnumComponents(kCategory, ids, &count) == QXINTRFC_OK && count == 3;
         }, nullptr},
        {"QXGetComponentFriendlyName",
         [&] { return QXGetComponentFriendlyName(members[0], text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXCreateInstance + QXFreeUnusedLibraries",
         [&] {
             ComPtr<IUnknown> made;
             return QXCreateInstance(component, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(made.put())) == QXINTRFC_OK;
         },
         [] { QXFreeUnusedLibraries(); }},
        {"QXSaveComponentPropertyValue",
         [&] { return QXSaveComponentPropertyValue(component, "Gain", QXVALUETYPE_DWORD, &gain, sizeof gain) == QXINTRFC_OK; }, nullptr},
        {"QXRetrieveComponentPropertyValue",
         [&] {
             QXVALUETYPE type;
             DWORD size = 0;
             return QXRetrieveComponentPropertyValue(component, "Gain", &type, text, sizeof text, &size) == QXINTRFC_OK;
         }, nullptr},
        {"QXSaveObjectPropertyValue",
         [&] {
             return QXSaveObjectPropertyValue(component, object, client, FALSE, "Gain", QXVALUETYPE_DWORD, &gain,
                                              sizeof gain) == QXINTRFC_OK;
         }, nullptr},
        {"QXRetrieveObjectPropertyValue",
         [&] {
             QXVALUETYPE type;
             DWORD size = 0;
             return QXRetrieveObjectPropertyValue(component, object, client, FALSE, FALSE, "Gain", &type, text,
                                                  sizeof text, &size) == QXINTRFC_OK;
         }, nullptr},
        {"QXQueryRegistrySubKeyNameForObjectSettings",
         [&] {
             return QXQueryRegistrySubKeyNameForObjectSettings(component, object, client, FALSE, text, sizeof text,
                                                               &needed) == QXINTRFC_OK;
         }, nullptr},
        {"QXGenerateObjectID",
         [&] {
             GUID found;
             return QXGenerateObjectID(component, "Steady object", &found, FALSE) == QXINTRFC_OK &&
                    IsEqualGUID(found, object);
         }, nullptr},
        {"QXGetObjectKey", [&] { return QXGetObjectKey(component, object, text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXSetIniFileStringValueData",
         [&] { return QXSetIniFileStringValueData(ini.c_str(), "Steady", "Rate", "44100") == QXINTRFC_OK; }, nullptr},
        {"QXGetIniFileStringValueData",
         [&] { return QXGetIniFileStringValueData(ini.c_str(), "Steady", "Rate", text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXGetIniFileKeyNames",
         [&] { return QXGetIniFileKeyNames(ini.c_str(), "Steady", text, sizeof text, &needed) == QXINTRFC_OK; }, nullptr},
        {"QXSetIniFileStringValueData + QXDeleteIniFileKeyName",
         [&] {
             return QXSetIniFileStringValueData(ini.c_str(), "Steady", "Scratch", "1") == QXINTRFC_OK &&
                    QXDeleteIniFileKeyName(ini.c_str(), "Steady", "Scratch") == QXINTRFC_OK;
         }, nullptr},
        {"QXSetIniFileStringValueData + QXDeleteIniFileSectionName",
         [&] {
             return QXSetIniFileStringValueData(ini.c_str(), "Scratch", "Key", "1") == QXINTRFC_OK &&
                    QXDeleteIniFileSectionName(ini.c_str(), "Scratch") == QXINTRFC_OK;
         }, nullptr},
        {"DllRegisterServer + DllUnregisterServer",
         [&] { return registerServer() == 0 && unregisterServer() == 0; }, nullptr},
        {"CEffectManager::MessageReceiver (EffectQueryMessage)",
         [&] {
             std::vector<std::string> names;
             return manager.Query(&names) && names.size() == 3;
         }, nullptr},
        {"CEffectManager::MessageReceiver (CreateEffectFilterMessage)",
         [&] { return manager.RequestFilter("Null Renderer", kNullRenderer); }, nullptr},
    };
    for (const SteadyCall& steady : steadyCalls) Measure(context, steady);
    DeleteFileA(ini.c_str());
}

}  // namespace bench
