#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/diagnosis/conformance_scratch.h"

#include "qxreg/output/system_messages.h"
#include "qxreg/registry/exact_tree.h"


namespace qxreg {
namespace {

// Pairs each subkey of the scratch key with the full hive name it stands in for, which
// TakeSnapshot gets along with the tree.
const std::vector<HiveName> kHives = {
    {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKCR", "HKEY_CLASSES_ROOT"}};

// Something of another product in each hive, so that a removal that takes
// more than its own shows.
struct Bystander {
    // Must be one of the three short names: the constructor takes whatever is neither HKLM nor
    // HKCU as HKCR.
    const char* hive;
    const char* key;
};
const Bystander kBystanders[] = {
    {"HKLM", "SOFTWARE\\Lorvane\\Another Product"},
    {"HKCU", "SOFTWARE\\Lorvane\\Another Product"},
    {"HKCR", "CLSID"},
};

// Opens the key if it exists already, and creates missing parents on the way. The result is a
// Win32 error code.
LONG Create(HKEY parent, const std::string& path, qx::UniqueHKey& key) {
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
}

}  // namespace

// Process 4120 at tick 98765 gives "check 4120 98765", so checks running side by side in different
// processes get different keys.
std::string NewCheckScratchName() {
    return "check " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(GetTickCount());
}

bool MakeCheckScratch(const std::string& name, qx::UniqueHKey& root, std::string& error) {
    qx::UniqueHKey scratch;
    LONG rc = Create(HKEY_CURRENT_USER, kCheckScratchRoot, root);
    if (rc == ERROR_SUCCESS) rc = Create(root.get(), name, scratch);
    if (rc != ERROR_SUCCESS)
        error = "cannot make the scratch registry HKEY_CURRENT_USER\\" + std::string(kCheckScratchRoot) + "\\" + name +
                ": " + Win32ErrorText(rc);
    return rc == ERROR_SUCCESS;
}

void RemoveCheckScratch(const std::string& name) {
    qx::UniqueHKey root;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kCheckScratchRoot, 0, KEY_ALL_ACCESS, root.put()) != ERROR_SUCCESS) return;
    // The module wrote the scratch: links in it are deleted, not followed.
    DeleteExactTree(root.get(), name);
    root.reset();
    // The root too when nothing is left in it, reached and deleted as itself.
    bool link = false;
    if (OpenWithoutLinks(HKEY_CURRENT_USER, kCheckScratchRoot, KEY_READ | DELETE, root, link) != ERROR_SUCCESS || link)
        return;
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(root.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0)
        RegDeleteKeyW(root.get(), L"");
}

CheckScratch::CheckScratch(const std::string& name) : name_(name) {
    qx::UniqueHKey scratch;
    LONG rc = Create(HKEY_CURRENT_USER, kCheckScratchRoot, root_);
    if (rc == ERROR_SUCCESS) rc = Create(root_.get(), name, scratch);
    // All three are opened before any redirection, since each open goes
    // through HKEY_CURRENT_USER.
    if (rc == ERROR_SUCCESS) rc = Create(scratch.get(), "HKLM", machine_);
    if (rc == ERROR_SUCCESS) rc = Create(scratch.get(), "HKCU", user_);
    if (rc == ERROR_SUCCESS) rc = Create(scratch.get(), "HKCR", classes_);
    for (const Bystander& bystander : kBystanders) {
        if (rc != ERROR_SUCCESS) break;
        qx::UniqueHKey key;
        // Hides the constructor's parameter inside the loop only; the error text below uses the
        // parameter again.
        const std::string name = bystander.hive;
        const HKEY hive = name == "HKLM" ? machine_.get() : name == "HKCU" ? user_.get() : classes_.get();
        rc = Create(hive, bystander.key, key);
        // The 4 bytes are the three letters and the terminating NUL, which a REG_SZ value should
        // include.
        if (rc == ERROR_SUCCESS) rc = RegSetValueExA(key.get(), "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4);
    }
    if (rc != ERROR_SUCCESS) {
        error_ = "cannot make the scratch registry HKEY_CURRENT_USER\\" + std::string(kCheckScratchRoot) + "\\" + name +
                 ": " + Win32ErrorText(rc);
        return;
    }
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_.get()) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, user_.get()) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.get()) != ERROR_SUCCESS)
        error_ = "cannot redirect the registry to the scratch registry";
}

CheckScratch::~CheckScratch() {
    // The root stays for the tool, which watches the machine's hives with it
    // left out until the worker has ended. The module wrote the scratch:
    // links in it are deleted, not followed.
    if (root_) DeleteExactTree(root_.get(), name_);
}

TreeSnapshot CheckScratch::Snapshot() const { return TakeSnapshot(root_.get(), name_, kHives); }

}  // namespace qxreg
