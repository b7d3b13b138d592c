// The second process of the multi-process tests. It joins the parent's
// registry sandbox and, in step with the parent, makes the same calls on the
// same component, or runs one removal that stops between its two deletions and
// waits there to be killed; or it stands in the way of the machine-wide locks
// as any process of the machine can.
//
// usage: rival_process MACHINE USER TAG MODE CLASSID ROUNDS [CATEGORY]
//   MACHINE, USER  the parent's sandbox keys below HKEY_CURRENT_USER
//   TAG      names the round barrier and, for "stop", the event set on stopping
//   MODE     register: ROUNDS counted registrations
//            remove:   ROUNDS removals
//            identify: ROUNDS identifier requests for "Object <round>"; the
//                      identifiers go to the machine's "Rival Results" key,
//                      value "<round>", once all rounds are done
//            stop:     one removal from CATEGORY, stopped between its deletions
//            squat:    events under both locks' names, global and the session's
//            hold:     both locks taken by their global names and kept
//            toggle:   both global names made and closed again and again, as
//                      mutexes that refuse everyone
//            The last three set "<TAG>.ready" once in place, then go on until
//            killed; they read neither the sandbox, CLASSID nor ROUNDS.
// Exit code: a RivalExit.
#include "QXServices.h"
#include "reliability/round_barrier.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum RivalExit {
    kOk = 0,
    kUsage = 1,
    kNoSandbox = 2,
    kNoBarrier = 3,
    kOtherSideGone = 4,
    kCallFailed = 5,
    kNeverStopped = 6,
    kNeverKilled = 7,
    kNotInPlace = 8,
};

// --- stop: the removal halts once one of its two keys is gone and the other is not

std::string gComponent, gEntry;
HANDLE gStopped = nullptr;

// Looked at before each registry call the library makes: checked with this
// program's own calls, which the seam does not see.
void StopIfHalfRemoved() {
    const bool component = qxtest::KeyExists(HKEY_LOCAL_MACHINE, gComponent);
    const bool entry = qxtest::KeyExists(HKEY_LOCAL_MACHINE, gEntry);
    if (component == entry) return;
    SetEvent(gStopped);
    Sleep(60000);
    ExitProcess(kNeverKilled);
}

template <typename Function>
Function gOriginal;

LONG WINAPI OpenKey(HKEY root, LPCSTR subkey, DWORD options, REGSAM access, PHKEY key) {
    StopIfHalfRemoved();
    return gOriginal<decltype(&RegOpenKeyExA)>(root, subkey, options, access, key);
}
LONG WINAPI DeleteKey(HKEY key, LPCSTR subkey) {
    StopIfHalfRemoved();
    return gOriginal<decltype(&RegDeleteKeyA)>(key, subkey);
}
LONG WINAPI EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD length, LPDWORD reserved, LPSTR keyClass,
                    LPDWORD classLength, PFILETIME written) {
    StopIfHalfRemoved();
    return gOriginal<decltype(&RegEnumKeyExA)>(key, index, name, length, reserved, keyClass, classLength, written);
}
LONG WINAPI CloseKey(HKEY key) {
    StopIfHalfRemoved();
    return gOriginal<decltype(&RegCloseKey)>(key);
}

template <typename Function>
void Intercept(qxtest::FaultSeam& seam, const char* name, Function replacement) {
    if (seam.Hooks(name))
        gOriginal<Function> = reinterpret_cast<Function>(seam.Replace(name, reinterpret_cast<void*>(replacement)));
}

int StopRemoval(const CLSID& id, const std::string& tag, const std::string& category) {
    gComponent = qxtest::ComponentKey(qxtest::GuidText(id));
    gEntry = qxtest::CategoryEntry(category, qxtest::GuidText(id));
    gStopped = OpenEventA(EVENT_MODIFY_STATE, FALSE, (tag + ".stopped").c_str());
    if (!gStopped) return kUsage;
    qxtest::FaultSeam seam;
    Intercept(seam, "RegOpenKeyExA", &OpenKey);
    Intercept(seam, "RegDeleteKeyA", &DeleteKey);
    Intercept(seam, "RegEnumKeyExA", &EnumKey);
    Intercept(seam, "RegCloseKey", &CloseKey);
    QXUnregisterServer(id, category.c_str(), nullptr, nullptr);
    return kNeverStopped;
}

// --- standing in the way of the locks

// The library's lock names, spelled out here: a squatter knows them too.
const char* const kLockNames[] = {"Lorvane.ComponentRegistration", "Lorvane.ObjectIdentifiers"};

bool SetReady(const std::string& tag) {
    qx::UniqueKernelHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, (tag + ".ready").c_str()));
    return ready && SetEvent(ready.get());
}

int StandInTheWay(const std::string& mode, const std::string& tag) {
    std::vector<qx::UniqueKernelHandle> kept;
    if (mode == "squat") {
        for (const char* name : kLockNames)
            for (const std::string& full : {std::string("Global\\") + name, std::string(name)}) {
                kept.emplace_back(CreateEventA(nullptr, TRUE, FALSE, full.c_str()));
                if (!kept.back() || GetLastError() == ERROR_ALREADY_EXISTS) return kNotInPlace;
            }
    } else if (mode == "hold") {
        for (const char* name : kLockNames) {
            kept.emplace_back(CreateMutexA(nullptr, FALSE, (std::string("Global\\") + name).c_str()));
            if (!kept.back() || WaitForSingleObject(kept.back().get(), 30000) != WAIT_OBJECT_0) return kNotInPlace;
        }
    } else if (mode == "toggle") {
        // An empty DACL: no access for anyone, the creator included.
        SECURITY_DESCRIPTOR nobody;
        InitializeSecurityDescriptor(&nobody, SECURITY_DESCRIPTOR_REVISION);
        ACL empty;
        InitializeAcl(&empty, sizeof empty, ACL_REVISION);
        SetSecurityDescriptorDacl(&nobody, TRUE, &empty, FALSE);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &nobody, FALSE};
        // Each name taken about half the time, in turns of a millisecond.
        for (bool first = true;; first = false) {
            std::vector<qx::UniqueKernelHandle> made;
            for (const char* name : kLockNames)
                made.emplace_back(CreateMutexA(&attributes, FALSE, (std::string("Global\\") + name).c_str()));
            Sleep(1);
            made.clear();
            if (first && !SetReady(tag)) return kUsage;
            Sleep(1);
        }
    } else {
        return kUsage;
    }
    if (!SetReady(tag)) return kUsage;
    Sleep(INFINITE);
    return kNeverKilled;
}

// --- the racing modes

int Race(const std::string& mode, const CLSID& id, const std::string& tag, int rounds) {
    qxtest::RoundBarrier barrier(tag, false);
    if (!barrier.ok()) return kNoBarrier;
    const HMODULE self = GetModuleHandleA(nullptr);
    std::vector<GUID> identifiers(rounds);
    int result = kOk;
    for (int round = 0; round < rounds; ++round) {
        if (!barrier.Meet()) return kOtherSideGone;
        QXINTRFCRESULT call = QXINTRFC_OK;
        if (mode == "register")
            call = QXRegisterServerEx(self, id, "Rival", nullptr, nullptr, nullptr, 1);
        else if (mode == "remove")
            call = QXUnregisterServer(id, nullptr, nullptr, nullptr);
        else if (mode == "identify")
            call = QXGenerateObjectID(id, ("Object " + std::to_string(round)).c_str(), &identifiers[round], FALSE);
        else
            return kUsage;
        if (call != QXINTRFC_OK) result = kCallFailed;
    }
    if (mode == "identify")
        for (int round = 0; round < rounds; ++round)
            qxtest::WriteRaw(HKEY_LOCAL_MACHINE, "Rival Results", std::to_string(round).c_str(), REG_BINARY,
                             &identifiers[round], sizeof(GUID));
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return kUsage;
    const std::string tag = argv[3], mode = argv[4];
    if (mode == "squat" || mode == "hold" || mode == "toggle") return StandInTheWay(mode, tag);
    std::wstring idText(argv[5], argv[5] + std::strlen(argv[5]));
    CLSID id;
    if (FAILED(CLSIDFromString(idText.c_str(), &id))) return kUsage;
    const int rounds = std::atoi(argv[6]);
    if (!qxtest::JoinSandbox(argv[1], argv[2])) return kNoSandbox;
    if (mode == "stop") return argc == 8 ? StopRemoval(id, tag, argv[7]) : kUsage;
    return Race(mode, id, tag, rounds);
}
