/*
 * Registers one DLL under a fresh class identifier twice, so that both the component registry and
 * COM can create from it. The constructor works in steps and stops at the first that fails,
 * leaving the reason in error_. What it has done so far is kept in registered_ and comKey_, which
 * the destructor reads to undo just those steps.
 */
#include "bench/bench_server_registration.h"

#include "bench/effect_names.h"

#include "QXServices.h"

namespace bench {
namespace {

LONG SetText(HKEY key, const char* name, const std::string& text) {
    // REG_SZ data counts its terminating null, so "Both" is written as 5 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

}  // namespace

std::string BesideExecutable(const char* fileName) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A truncated path comes back with length MAX_PATH and is dropped; find_last_of then gives
    // npos, npos + 1 wraps to 0, and the bare file name is returned.
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.find_last_of('\\') + 1) + fileName;
}

BenchServerRegistration::BenchServerRegistration(qxtest::ScratchRegistry& isolation) : isolation_(isolation) {
    const std::string path = BesideExecutable("fxbench_server.dll");
    server_.reset(LoadLibraryA(path.c_str()));
    if (!server_) {
        error_ = "fxbench_server.dll not loaded";
        return;
    }
    if (FAILED(CoCreateGuid(&classId_))) {
        error_ = "no class identifier";
        return;
    }
    if (QXRegisterServer(server_.get(), classId_, "fxbench server", nullptr, nullptr, nullptr) != QXINTRFC_OK) {
        error_ = "QXRegisterServer failed";
        return;
    }
    registered_ = true;

    // Set before the key is written, so that the destructor also removes a key left half filled.
    comKey_ = "CLSID\\" + GuidText(classId_);
    qx::UniqueHKey key;
    if (isolation_.CreateRealClassesKey(comKey_ + "\\InprocServer32", key) != ERROR_SUCCESS ||
        SetText(key.get(), nullptr, path) != ERROR_SUCCESS ||
        SetText(key.get(), "ThreadingModel", "Both") != ERROR_SUCCESS)
        error_ = "InprocServer32 not written";
}

BenchServerRegistration::~BenchServerRegistration() {
    if (!comKey_.empty()) isolation_.DeleteRealClassesTree(comKey_);
    if (registered_) QXUnregisterServer(classId_, nullptr, nullptr, nullptr);
}

}  // namespace bench
