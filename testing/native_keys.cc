#include "testing/native_keys.h"

#include "common/unique_handle.h"

#include <winternl.h>

#include <gtest/gtest.h>

#include <cstring>

extern "C" NTSTATUS NTAPI NtCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG index,
                                      PUNICODE_STRING keyClass, ULONG options, PULONG disposition);
extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);
extern "C" NTSTATUS NTAPI NtSetValueKey(HANDLE key, PUNICODE_STRING name, ULONG index, ULONG type, PVOID data,
                                        ULONG size);
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, PVOID information, ULONG length,
                                     PULONG resultLength);

namespace qxtest {
namespace {

// Opens the path if it exists and creates it otherwise. The handle is not added to made_, so the
// destructor does not delete keys made here.
qx::UniqueHKey CreatePath(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              key.put(), nullptr);
    if (rc != ERROR_SUCCESS) ADD_FAILURE() << "RegCreateKeyExA(" << path << ") failed: " << rc;
    return key;
}

}  // namespace

std::wstring NativeKeyName(HKEY key) {
    const int kKeyNameInformation = 3;
    // The buffer is fixed, so a name that does not fit makes the query fail and comes back as an
    // empty string, like any other failure.
    std::vector<BYTE> information(4096);
    ULONG length = 0;
    if (!NT_SUCCESS(NtQueryKey(key, kKeyNameInformation, information.data(), static_cast<ULONG>(information.size()),
                               &length)))
        return std::wstring();
    ULONG bytes = 0;
    // The reply starts with the name's length in bytes, followed by the name without a terminator.
    // A count of 18 therefore gives 9 characters, as for "\REGISTRY".
    std::memcpy(&bytes, information.data(), sizeof bytes);
    return std::wstring(reinterpret_cast<const wchar_t*>(information.data() + sizeof bytes), bytes / sizeof(wchar_t));
}

NativeKeys::~NativeKeys() {
    while (!made_.empty()) {
        // Deleting by handle needs no name lookup, so a link is removed itself instead of its
        // target. Going from the back takes children before their parents, which matters because a
        // key that still has subkeys cannot be deleted.
        NtDeleteKey(made_.back().get());  // fails harmlessly for what the test has deleted already
        made_.pop_back();
    }
}

bool NativeKeys::Key(HKEY root, const std::string& path, const std::wstring& name) {
    qx::UniqueHKey parent = CreatePath(root, path);
    if (!parent) return false;
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(name.data());
    // Lengths are in bytes and leave out any terminator: a name of 'a', NUL, 'b' has 3 characters
    // and gives 6, so the NUL becomes part of the name.
    counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, parent.get(), nullptr);
    HANDLE key = nullptr;
    // The name is resolved below the parent handle given in the attributes. A key that already
    // exists is opened and counts as success, so the destructor will delete that one too.
    NTSTATUS status = NtCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    if (!NT_SUCCESS(status)) {
        ADD_FAILURE() << "NtCreateKey below " << path << " failed: 0x" << std::hex << status;
        return false;
    }
    made_.emplace_back(static_cast<HKEY>(key));
    return true;
}

bool NativeKeys::Value(HKEY root, const std::string& path, const std::wstring& name, const std::string& text) {
    qx::UniqueHKey key = CreatePath(root, path);
    if (!key) return false;
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(name.data());
    counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    const std::wstring data(text.begin(), text.end());
    // The size takes in the terminating NUL, as REG_SZ data should: "abc" is stored as 8 bytes.
    // The text was widened character by character with no code page conversion, so keep it to
    // ASCII.
    NTSTATUS status = NtSetValueKey(key.get(), &counted, 0, REG_SZ, const_cast<wchar_t*>(data.c_str()),
                                    static_cast<ULONG>((data.size() + 1) * sizeof(wchar_t)));
    if (!NT_SUCCESS(status)) ADD_FAILURE() << "NtSetValueKey on " << path << " failed: 0x" << std::hex << status;
    return NT_SUCCESS(status);
}

namespace {

// The native name of the key root\path leads to; empty (and a test failure)
// when there is none.
std::wstring TargetName(HKEY root, const std::string& path) {
    qx::UniqueHKey target;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, target.put()) != ERROR_SUCCESS) {
        ADD_FAILURE() << "link target " << path << " does not exist";
        return std::wstring();
    }
    const std::wstring name = NativeKeyName(target.get());
    if (name.empty()) ADD_FAILURE() << "no native name for " << path;
    return name;
}

bool SetLinkTarget(HKEY link, const std::wstring& target, const std::string& name) {
    LONG rc = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                             static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) ADD_FAILURE() << "setting the target of " << name << " failed: " << rc;
    return rc == ERROR_SUCCESS;
}

}  // namespace

bool NativeKeys::Link(HKEY root, const std::string& path, const std::string& name, HKEY targetRoot,
                      const std::string& targetPath) {
    const std::wstring target = TargetName(targetRoot, targetPath);
    return !target.empty() && Link(root, path, name, target);
}

bool NativeKeys::Link(HKEY root, const std::string& path, const std::string& name, const std::wstring& nativeTarget) {
    qx::UniqueHKey parent = CreatePath(root, path);
    if (!parent) return false;
    const std::wstring wideName(name.begin(), name.end());
    qx::UniqueHKey link;
    LONG rc = RegCreateKeyExW(parent.get(), wideName.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.put(), nullptr);
    if (rc != ERROR_SUCCESS) {
        ADD_FAILURE() << "creating the link " << name << " failed: " << rc;
        return false;
    }
    made_.push_back(std::move(link));
    return SetLinkTarget(made_.back().get(), nativeTarget, name);
}

bool NativeKeys::Retarget(HKEY root, const std::string& path, const std::string& name, HKEY targetRoot,
                          const std::string& targetPath) {
    const std::wstring target = TargetName(targetRoot, targetPath);
    if (target.empty()) return false;
    qx::UniqueHKey link;
    const std::string linkPath = path + "\\" + name;
    LONG rc = RegOpenKeyExA(root, linkPath.c_str(), REG_OPTION_OPEN_LINK, KEY_SET_VALUE, link.put());
    if (rc != ERROR_SUCCESS) {
        ADD_FAILURE() << "opening the link " << linkPath << " failed: " << rc;
        return false;
    }
    return SetLinkTarget(link.get(), target, name);
}

// With depth 3 this makes path\d\d\d, puts three handles into made_ and writes "bottom" on the
// third key. With depth 0 the value lands on `path` itself and nothing is stored.
bool NativeKeys::Chain(HKEY root, const std::string& path, int depth) {
    qx::UniqueHKey top = CreatePath(root, path);
    if (!top) return false;
    HKEY current = top.get();
    for (int level = 0; level < depth; ++level) {
        HKEY next = nullptr;
        LONG rc = RegCreateKeyExA(current, "d", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &next,
                                  nullptr);
        if (rc != ERROR_SUCCESS) {
            ADD_FAILURE() << "creating level " << level + 1 << " failed: " << rc;
            return false;
        }
        // Kept, so the chain goes deepest first without a walk of its own.
        made_.emplace_back(next);
        // Only borrowed: made_ owns the handle and keeps it open, so the next level can be created
        // relative to it without a growing path.
        current = next;
    }
    // The 2 bytes are 'x' and its NUL. A failure here only returns false, without adding a test
    // failure as the steps above do.
    return RegSetValueExA(current, "bottom", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) == ERROR_SUCCESS;
}

}  // namespace qxtest
