/*
 * Arranges registry entries, an object setting and an INI file, then hands out closures that the
 * steadiness run calls many times over. The constructor records a problem in error_, which the
 * caller checks before asking for Calls(). Closures that create something remove it again, and the
 * others read or rewrite what is there, so that repetition leaves the state level. They reach into
 * this object's buffers, identifiers and host, so the object must outlive them.
 */
#include "bench/steady_calls.h"

#include "common/com_ptr.h"

#include "CQXGlobalMemObj.h"
#include "QXServices.h"

namespace bench {
namespace {

constexpr char kKey[] = "SOFTWARE\\QXBench\\Steady";
constexpr char kCopySource[] = "SOFTWARE\\QXBench\\Steady\\Source";
// Neither this key nor kAddedKey is made at set-up: the closure that creates one deletes it in the
// same call.
constexpr char kCopyDestination[] = "SOFTWARE\\QXBench\\Steady\\Copy";
constexpr char kAddedKey[] = "SOFTWARE\\QXBench\\Steady\\Added";
// Holds the three members for good and the scratch component only within a call. The enumeration
// expects exactly three.
constexpr char kCategory[] = "CATEGORY_Steady";
// Has static storage, so closures can pass its address at any later time.
constexpr DWORD kGain = 42;

// {C1F400A4-3F08-11D3-9F0B-006008039E37}: the Null Renderer, a stock DirectShow filter.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

using SelfRegistration = HRESULT(STDAPICALLTYPE*)();

// DllRegisterServer and DllUnregisterServer of the library, found as a host's installer finds them.
SelfRegistration ModuleEntry(const char* name) {
    // GetModuleHandleA takes no reference, so the library must already be loaded and stay so. A
    // name that is not exported gives null, which the self-registration entry tests. The step
    // through void* converts between unrelated function pointer types without a compiler warning.
    return reinterpret_cast<SelfRegistration>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("EffectManager.dll"), name)));
}

bool Ok(QXINTRFCRESULT result) { return result == QXINTRFC_OK; }

}  // namespace

SteadyCalls::SteadyCalls(qxtest::ScratchRegistry& isolation) : server_(isolation) {
    if (!server_.error().empty()) {
        error_ = server_.error();
        return;
    }
    if (!host_.ready()) {
        error_ = "no effect manager";
        return;
    }
    // A borrowed handle: the lookup adds no reference, so the DLL has to be kept loaded by others
    // while the handle is used.
    HMODULE serverModule = GetModuleHandleA("fxbench_server.dll");
    const CLSID& component = server_.classId();

    // A value, a copy source with a subkey, a category of three components
    // that are also the effects, an object with a setting.
    bool arranged = Ok(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, "Text", "steady value")) &&
                    Ok(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, kCopySource, "Name", "source")) &&
                    Ok(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "SOFTWARE\\QXBench\\Steady\\Source\\Child",
                                                    "Name", "child")) &&
                    SUCCEEDED(CoCreateGuid(&scratchComponent_));
    // The two registrations serve two entries of Calls(): kCategory gives the enumeration its
    // three components, CATEGORY_Effect gives the host its three effects. Once arranged is false,
    // && skips the calls for the remaining members.
    for (GUID& member : members_)
        arranged = arranged && SUCCEEDED(CoCreateGuid(&member)) &&
                   Ok(QXRegisterServer(serverModule, member, "Steady member", kCategory, nullptr, nullptr)) &&
                   Ok(QXRegisterServer(serverModule, member, "Steady effect", "CATEGORY_Effect", nullptr, nullptr));
    // The identifier has to be generated first, because the save on the next line uses object_.
    // The QXGenerateObjectID entry later asks with the same component and name and must get this
    // identifier back.
    arranged = arranged && Ok(QXGenerateObjectID(component, "Steady object", &object_, TRUE)) &&
               Ok(QXSaveObjectPropertyValue(component, object_, client_, FALSE, "Gain", QXVALUETYPE_DWORD, &kGain,
                                            sizeof kGain));
    if (!arranged) {
        error_ = "registry state not arranged";
        return;
    }

    char folder[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, folder);
    // The process identifier keeps runs at the same time apart: process 1234 uses
    // fxbench-steady-1234 for the shared block and the same with .ini for the file.
    const std::string tag = "fxbench-steady-" + std::to_string(GetCurrentProcessId());
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small: a path
    // needing 300 characters gives 300, not below MAX_PATH (260). In both cases folder must not be
    // read.
    if (length == 0 || length >= MAX_PATH) {
        error_ = "no temporary folder";
        return;
    }
    ini_ = std::string(folder) + tag + ".ini";
    sharedName_ = tag;
    // The entries that read Rate and list the key names depend on this value. Being the last step,
    // a failure needs no return.
    if (!WritePrivateProfileStringA("Steady", "Rate", "44100", ini_.c_str())) error_ = "INI file not written";
}

SteadyCalls::~SteadyCalls() {
    // ini_ is still empty when the constructor stopped before naming the file. If only the write
    // failed, there may be nothing to delete, and the failed call is ignored.
    if (!ini_.empty()) DeleteFileA(ini_.c_str());
}

// Each entry holds a label, a call that returns true only when all its steps worked, and an action
// for the end of a round. Only the QXCreateInstance entry has such an action. Run the entries in
// list order, since one can rely on what an earlier one stored.
std::vector<SteadyCall> SteadyCalls::Calls() {
    const CLSID& component = server_.classId();
    HMODULE serverModule = GetModuleHandleA("fxbench_server.dll");
    // Looked up once, outside the timed calls. The entry fails if either pointer is null, and
    // accepts only S_OK (0), so S_FALSE counts as a failure too.
    const SelfRegistration registerServer = ModuleEntry("DllRegisterServer");
    const SelfRegistration unregisterServer = ModuleEntry("DllUnregisterServer");
    // Closures copy these pointers, not the data, so they share one buffer: a result lasts until
    // the next call, and two closures must not run at once. Sizes come from text_, the array,
    // because sizeof text would give the size of a pointer.
    char* text = text_;
    DWORD* needed = &needed_;
    const char* ini = ini_.c_str();

    // The 39 in the first entry is the room for a class identifier as text: 32 hexadecimal digits,
    // 4 hyphens, 2 braces and the terminating null.
    return {
        {"QXConvertCLSIDToString", [=] { return Ok(QXConvertCLSIDToString(component, text, 39)); }, nullptr},
        {"QXQueryRegistrySubKeyNameForComponent",
         [=] { return Ok(QXQueryRegistrySubKeyNameForComponent(component, text, sizeof text_, needed)); }, nullptr},
        {"QXGetRegistryStringValueData",
         [=] { return Ok(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, "Text", text, sizeof text_, needed)); },
         nullptr},
        {"QXSetRegistryStringValueData + QXDeleteRegistryValueName",
         [] {
             // Uses a value name of its own, so Text stays in place for the entry that reads it.
             return Ok(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, kKey, "Scratch", "scratch value")) &&
                    Ok(QXDeleteRegistryValueName(HKEY_LOCAL_MACHINE, kKey, "Scratch"));
         },
         nullptr},
        {"QXAddRegistryKey + QXDeleteRegistryKey",
         [] {
             return Ok(QXAddRegistryKey(HKEY_LOCAL_MACHINE, kAddedKey)) &&
                    Ok(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, kAddedKey));
         },
         nullptr},
        {"QXCopyRegistryKey + QXDeleteRegistryKey",
         [] {
             // The source has a Child subkey, so the copy has to go below the top level and the
             // delete has to remove a key that has a subkey.
             return Ok(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, kCopySource, kCopyDestination)) &&
                    Ok(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, kCopyDestination));
         },
         nullptr},
        {"QXRegisterServer + QXUnregisterServer",
         [=] {
             // Unregistering in the same call keeps kCategory at three; a scratch component left
             // behind would be a fourth for the enumeration.
             return Ok(QXRegisterServer(serverModule, scratchComponent_, "Scratch", kCategory, nullptr, nullptr)) &&
                    Ok(QXUnregisterServer(scratchComponent_, kCategory, nullptr, nullptr));
         },
         nullptr},
        {"QXRegisterServerEx + QXUnregisterServer",
         [=] {
             return Ok(QXRegisterServerEx(serverModule, scratchComponent_, "Scratch", kCategory, nullptr, nullptr,
                                          1)) &&
                    Ok(QXUnregisterServer(scratchComponent_, kCategory, nullptr, nullptr));
         },
         nullptr},
        {"QXEnumComponents",
         [] {
             CLSID ids[3];
             DWORD count = 3;
             // A call that succeeds but reports another number of components counts as failed.
             return Ok(QXEnumComponents(kCategory, ids, &count)) && count == 3;
         },
         nullptr},
        {"QXGetComponentFriendlyName",
         [=] { return Ok(QXGetComponentFriendlyName(members_[0], text, sizeof text_, needed)); }, nullptr},
        {"QXCreateInstance + QXFreeUnusedLibraries",
         [=] {
             // Releases the object when the call returns. The module load kept by QXCreateInstance
             // outlives it, and up to 1,000 of them gather before the action at the end of the
             // round gives them back.
             qx::ComPtr<IUnknown> made;
             return Ok(QXCreateInstance(component, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(made.put())));
         },
         [] { QXFreeUnusedLibraries(); }},
        {"QXSaveComponentPropertyValue",
         [=] { return Ok(QXSaveComponentPropertyValue(component, "Gain", QXVALUETYPE_DWORD, &kGain, sizeof kGain)); },
         nullptr},
        {"QXRetrieveComponentPropertyValue",
         [=] {
             // The constructor stores Gain for the object only. The component's own Gain comes
             // from the QXSaveComponentPropertyValue entry above, which therefore has to run
             // first.
             QXVALUETYPE type;
             DWORD size = 0;
             return Ok(QXRetrieveComponentPropertyValue(component, "Gain", &type, text, sizeof text_, &size));
         },
         nullptr},
        {"QXSaveObjectPropertyValue",
         [=] {
             // Overwrites the setting made by the constructor with the same value, so the object
             // still has one Gain of the same size.
             return Ok(QXSaveObjectPropertyValue(component, object_, client_, FALSE, "Gain", QXVALUETYPE_DWORD, &kGain,
                                                 sizeof kGain));
         },
         nullptr},
        {"QXRetrieveObjectPropertyValue",
         [=] {
             QXVALUETYPE type;
             DWORD size = 0;
             return Ok(QXRetrieveObjectPropertyValue(component, object_, client_, FALSE, FALSE, "Gain", &type, text,
                                                     sizeof text_, &size));
         },
         nullptr},
        {"QXQueryRegistrySubKeyNameForObjectSettings",
         [=] {
             return Ok(QXQueryRegistrySubKeyNameForObjectSettings(component, object_, client_, FALSE, text,
                                                                  sizeof text_, needed));
         },
         nullptr},
        {"QXGenerateObjectID",
         [=] {
             GUID found;
             // Success alone is not enough: a different identifier for the same name would mean
             // that the object was not found again.
             return Ok(QXGenerateObjectID(component, "Steady object", &found, FALSE)) && IsEqualGUID(found, object_);
         },
         nullptr},
        {"QXGetObjectKey", [=] { return Ok(QXGetObjectKey(component, object_, text, sizeof text_, needed)); }, nullptr},
        {"QXSetIniFileStringValueData", [=] { return Ok(QXSetIniFileStringValueData(ini, "Steady", "Rate", "44100")); },
         nullptr},
        {"QXGetIniFileStringValueData",
         [=] { return Ok(QXGetIniFileStringValueData(ini, "Steady", "Rate", text, sizeof text_, needed)); }, nullptr},
        {"QXGetIniFileKeyNames", [=] { return Ok(QXGetIniFileKeyNames(ini, "Steady", text, sizeof text_, needed)); },
         nullptr},
        {"QXSetIniFileStringValueData + QXDeleteIniFileKeyName",
         [=] {
             return Ok(QXSetIniFileStringValueData(ini, "Steady", "Scratch", "1")) &&
                    Ok(QXDeleteIniFileKeyName(ini, "Steady", "Scratch"));
         },
         nullptr},
        {"QXSetIniFileStringValueData + QXDeleteIniFileSectionName",
         [=] {
             // Works on a section of its own, because deleting a section takes all its keys:
             // deleting Steady would remove the Rate that other entries read.
             return Ok(QXSetIniFileStringValueData(ini, "Scratch", "Key", "1")) &&
                    Ok(QXDeleteIniFileSectionName(ini, "Scratch"));
         },
         nullptr},
        // Without a caption and a log text: those show a message box and add a log entry per call.
        {"QXMeasureTiming (start + stop)",
         [] {
             // frequency and start carry the state from the starting call (1) to the stopping call
             // (0), so both calls belong in one closure and in this order.
             LARGE_INTEGER frequency, start;
             unsigned long elapsed = 0;
             return QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr) &&
                    QXMeasureTiming(0, &frequency, &start, &elapsed, nullptr, nullptr);
         },
         nullptr},
        {"CQXGlobalMemObj::Create + Destroy",
         [=] {
             CQXGlobalMemObj block;
             int existed = 0;
             unsigned long error = 0;
             // The name is the same in every call, so a block that survived an earlier Destroy
             // would show up in existed and fail this call.
             return block.Create(4096, sharedName_.c_str(), &existed, &error) && !existed &&
                    block.Destroy(&error) == 1;
         },
         nullptr},
        {"DllRegisterServer + DllUnregisterServer",
         [=] { return registerServer && unregisterServer && registerServer() == 0 && unregisterServer() == 0; },
         nullptr},
        {"CEffectManager::MessageReceiver (EffectQueryMessage)",
         [=] {
             std::vector<effectmanager::Effect> effects;
             // The three are the members registered under CATEGORY_Effect at set-up; one more or
             // one fewer fails the call, even with the status Listed.
             return host_.QueryEffects(effects) == effectmanager::QueryStatus::Listed && effects.size() == 3;
         },
         nullptr},
        {"CEffectManager::MessageReceiver (CreateEffectFilterMessage)",
         [=] { return host_.CreateFilter({"Null Renderer", kNullRenderer}).filter != nullptr; }, nullptr},
    };
}

}  // namespace bench
