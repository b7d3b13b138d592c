// One owner per platform handle: every key, module, mapping and view the
// system opens is closed by its owner's destructor, on every path.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <winternl.h>

#include <utility>

namespace qx {

template <typename T, typename Closer, T Invalid = T()>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T value) : value_(value) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Invalid; }

    // For out-parameters: closes what is held first, so reuse cannot leak.
    T* put() {
        reset();
        return &value_;
    }

    T release() {
        T value = value_;
        value_ = Invalid;
        return value;
    }

    void reset(T value = Invalid) {
        if (value_ != Invalid) Closer()(value_);
        value_ = value;
    }

private:
    T value_ = Invalid;
};

struct RegKeyCloser { void operator()(HKEY key) const { RegCloseKey(key); } };
struct ModuleCloser { void operator()(HMODULE module) const { FreeLibrary(module); } };
struct KernelHandleCloser { void operator()(HANDLE handle) const { CloseHandle(handle); } };
struct ViewCloser { void operator()(void* view) const { UnmapViewOfFile(view); } };
struct CoTaskMemCloser { void operator()(void* memory) const { CoTaskMemFree(memory); } };
struct FindCloser { void operator()(HANDLE search) const { FindClose(search); } };

// RegCloseKey
using UniqueHKey = UniqueHandle<HKEY, RegKeyCloser>;
// FreeLibrary
using UniqueModule = UniqueHandle<HMODULE, ModuleCloser>;
// CloseHandle (file mappings, events)
using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleCloser>;
// UnmapViewOfFile
using UniqueView = UniqueHandle<void*, ViewCloser>;
// CoTaskMemFree (texts that COM allocates, such as StringFromCLSID's)
using UniqueCoTaskWString = UniqueHandle<LPOLESTR, CoTaskMemCloser>;
// FindClose (a FindFirstFile search); see OwnedFileHandle for its failure
using UniqueFindHandle = UniqueHandle<HANDLE, FindCloser>;

// CreateFile and FindFirstFile fail with INVALID_HANDLE_VALUE, not null:
// owned as empty then, so the owner's bool says whether the call succeeded.
template <typename Owner = UniqueKernelHandle>
Owner OwnedFileHandle(HANDLE handle) {
    return Owner(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// RtlFreeUnicodeString (texts that ntdll allocates, such as RtlStringFromGUID's)
class UniqueUnicodeString {
public:
    UniqueUnicodeString() = default;
    ~UniqueUnicodeString() { reset(); }

    UniqueUnicodeString(const UniqueUnicodeString&) = delete;
    UniqueUnicodeString& operator=(const UniqueUnicodeString&) = delete;

    const UNICODE_STRING& get() const { return text_; }
    explicit operator bool() const { return text_.Buffer != nullptr; }

    // For out-parameters: frees what is held first, so reuse cannot leak.
    UNICODE_STRING* put() {
        reset();
        return &text_;
    }

    void reset() {
        if (text_.Buffer) RtlFreeUnicodeString(&text_);
        text_ = UNICODE_STRING{};
    }

private:
    UNICODE_STRING text_{};
};

}  // namespace qx
