// The seam's hooks: one per platform function it knows. Each counts the call,
// fails it as planned (in the failure form of its kind), else calls the
// replacement or the original, and records what the module obtained or gave
// back. A hook keeps the exact signature of its function (Bind checks it).
#include "testing/fault_seam_state.h"

#include "common/guid_text.h"
#include "common/section_query.h"

#include <objbase.h>
#include <shlwapi.h>

namespace qxtest::seam {
namespace {

bool IsPredefinedKey(HKEY key) {
    auto value = reinterpret_cast<ULONG_PTR>(key);
    return value >= 0x80000000u && value < 0x80000100u;
}

// A key for which IsPredefinedKey holds stays out of the balance: a predefined root needs no
// RegCloseKey, so recording one would look like a leak.
void KeyObtained(HKEY key) {
    if (!IsPredefinedKey(key)) Obtained(kKeys, key);
}

// Kernel, loader, shell and window functions: the failure value, the error as last error.
template <typename T>
T Failure(DWORD error, T value) {
    SetLastError(error);
    return value;
}

// Takes either kind of code: ERROR_ACCESS_DENIED (5) becomes 0x80070005, while E_FAIL (0x80004005)
// is a failure already and passes unchanged. An error of 0 gives S_OK, so a planned COM failure
// needs a code other than 0.
HRESULT ComFailure(DWORD error) {
    auto result = static_cast<HRESULT>(error);
    return FAILED(result) ? result : HRESULT_FROM_WIN32(error);
}

// A Win32 error as ntdll reports one (NTSTATUS_FROM_WIN32).
NTSTATUS NtFailure(DWORD error) {
    // Failure statuses have the top bit set and so are negative as NTSTATUS: 0xC0000022 passes
    // unchanged. A plain Win32 error such as 5 becomes 0xC0070005; just its low 16 bits are kept.
    auto status = static_cast<NTSTATUS>(error);
    return status < 0 ? status : static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFFu));
}

// --- registry (advapi32): the error is the result -------------------------

LONG WINAPI RegOpenKeyExAHook(HKEY root, LPCSTR subkey, DWORD options, REGSAM access, PHKEY key) {
    // The hook's own address tells Call which function this is; Bind puts the same address into
    // the slot. A hook written by copying another must have this argument changed, or its calls
    // are taken for the other function's.
    Call call(&RegOpenKeyExAHook);
    if (call.fails()) {
        // The platform is not called on a planned failure, so the result is cleared here: a caller
        // that overlooks the error finds null and not whatever its variable held before.
        if (key) *key = nullptr;
        return static_cast<LONG>(call.error());
    }
    // The decltype merely names the function's type for the stored pointer and calls nothing. A
    // replacement is called through this same type, which is why it must have the same signature
    // and calling convention.
    LONG rc = call.target<decltype(&RegOpenKeyExA)>()(root, subkey, options, access, key);
    // After a failed open the output may hold anything, so the key is recorded on success alone.
    if (rc == ERROR_SUCCESS && key) KeyObtained(*key);
    return rc;
}

LONG WINAPI RegCreateKeyExAHook(HKEY root, LPCSTR subkey, DWORD reserved, LPSTR keyClass, DWORD options,
                                REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition) {
    Call call(&RegCreateKeyExAHook);
    if (call.fails()) {
        // Just the key is cleared; the disposition keeps the caller's value, so a caller may read
        // it after success alone.
        if (key) *key = nullptr;
        return static_cast<LONG>(call.error());
    }
    LONG rc = call.target<decltype(&RegCreateKeyExA)>()(root, subkey, reserved, keyClass, options, access, security,
                                                        key, disposition);
    // Creating and opening feed the same balance, since RegCloseKey ends both. Whether the key is
    // new or existed before makes no difference: each success gives a handle to close.
    if (rc == ERROR_SUCCESS && key) KeyObtained(*key);
    return rc;
}

LONG WINAPI RegQueryValueExAHook(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD size) {
    Call call(&RegQueryValueExAHook);
    // Type, data and size stay as the caller left them. A planned ERROR_MORE_DATA therefore
    // returns that code without reporting the size needed, unlike the platform; a test that needs
    // the size has to replace the function.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegQueryValueExA)>()(key, name, reserved, type, data, size);
}

LONG WINAPI RegSetValueExAHook(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    Call call(&RegSetValueExAHook);
    // Nothing is written on a planned failure, so the value keeps its former content and a test
    // can look at what a half-done series of writes leaves behind.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegSetValueExA)>()(key, name, reserved, type, data, size);
}

LONG WINAPI RegDeleteValueAHook(HKEY key, LPCSTR name) {
    Call call(&RegDeleteValueAHook);
    // The value is still there after a planned failure, as it would be after a real one.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegDeleteValueA)>()(key, name);
}

LONG WINAPI RegDeleteKeyAHook(HKEY key, LPCSTR subkey) {
    Call call(&RegDeleteKeyAHook);
    // The key likewise stays, which lets a test see how the module deals with a removal that stops
    // halfway.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegDeleteKeyA)>()(key, subkey);
}

LONG WINAPI RegEnumKeyExAHook(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPSTR keyClass, LPDWORD classLength, PFILETIME written) {
    Call call(&RegEnumKeyExAHook);
    // The code decides what the caller sees: ERROR_NO_MORE_ITEMS looks like the regular end of the
    // walk, cutting it short, while another code looks like a fault in the middle of it. The name
    // buffer and its length are not touched.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegEnumKeyExA)>()(key, index, name, nameLength, reserved, keyClass, classLength,
                                                   written);
}

LONG WINAPI RegEnumValueAHook(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD size) {
    Call call(&RegEnumValueAHook);
    // The plan counts calls and does not look at the index. In a walk that calls once per index
    // from 0, failing the 3rd call hits index 2; a call repeated with a larger buffer shifts that.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegEnumValueA)>()(key, index, name, nameLength, reserved, type, data, size);
}

// The wide enumerations: the names exactly as stored, for walks that must
// tell a name the 8-bit calls cannot spell.
LONG WINAPI RegEnumKeyExWHook(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPWSTR keyClass, LPDWORD classLength, PFILETIME written) {
    Call call(&RegEnumKeyExWHook);
    // The wide and the 8-bit enumeration have slots of their own, so a failure planned for
    // RegEnumKeyExA does not reach a walk that uses this one.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegEnumKeyExW)>()(key, index, name, nameLength, reserved, keyClass, classLength,
                                                   written);
}

LONG WINAPI RegEnumValueWHook(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD size) {
    Call call(&RegEnumValueWHook);
    // A test has to name the variant the module really calls: planning and counting go by the
    // function's full name, with its A or W.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegEnumValueW)>()(key, index, name, nameLength, reserved, type, data, size);
}

LONG WINAPI RegQueryValueExWHook(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD size) {
    Call call(&RegQueryValueExWHook);
    // As in the 8-bit query, the caller's type, data and size stay untouched.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegQueryValueExW)>()(key, name, reserved, type, data, size);
}

LONG WINAPI RegQueryInfoKeyAHook(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                 LPDWORD subkeys, LPDWORD longestSubkey, LPDWORD longestClass, LPDWORD values,
                                 LPDWORD longestValueName, LPDWORD largestData, LPDWORD securityLength,
                                 PFILETIME written) {
    Call call(&RegQueryInfoKeyAHook);
    // None of the counts and longest lengths is filled in, so buffers must not be sized from them
    // after this error.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegQueryInfoKeyA)>()(key, keyClass, classLength, reserved, subkeys, longestSubkey,
                                                      longestClass, values, longestValueName, largestData,
                                                      securityLength, written);
}

LONG WINAPI RegNotifyChangeKeyValueHook(HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL asynchronous) {
    Call call(&RegNotifyChangeKeyValueHook);
    // A planned failure registers no notification, so this call will not cause the event to be
    // signalled; a caller that waits on it regardless waits for its time-out.
    if (call.fails()) return static_cast<LONG>(call.error());
    return call.target<decltype(&RegNotifyChangeKeyValue)>()(key, subtree, filter, event, asynchronous);
}

// A failed close leaves the key open: the balance shows it.
LONG WINAPI RegCloseKeyHook(HKEY key) {
    Call call(&RegCloseKeyHook);
    if (call.fails()) return static_cast<LONG>(call.error());
    LONG rc = call.target<decltype(&RegCloseKey)>()(key);
    // Recorded after the platform has confirmed the close, so closing an invalid key does not
    // improve the balance.
    if (rc == ERROR_SUCCESS) Released(kKeys, key);
    return rc;
}

// --- the process's security (advapi32) -------------------------------------

BOOL WINAPI OpenProcessTokenHook(HANDLE process, DWORD access, PHANDLE token) {
    Call call(&OpenProcessTokenHook);
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL opened = call.target<decltype(&OpenProcessToken)>()(process, access, token);
    // A token is closed with CloseHandle like other kernel handles, so it belongs to their balance
    // and has no kind of its own.
    if (opened && token) Obtained(kKernelHandles, *token);
    return opened;
}

BOOL WINAPI OpenThreadTokenHook(HANDLE thread, DWORD access, BOOL asSelf, PHANDLE token) {
    Call call(&OpenThreadTokenHook);
    // ERROR_NO_TOKEN is the useful code to plan here: it is what the platform reports for a thread
    // that does not impersonate, and callers commonly turn to the process token then.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL opened = call.target<decltype(&OpenThreadToken)>()(thread, access, asSelf, token);
    if (opened && token) Obtained(kKernelHandles, *token);
    return opened;
}

BOOL WINAPI GetTokenInformationHook(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information, DWORD size,
                                    PDWORD needed) {
    Call call(&GetTokenInformationHook);
    // The needed size is not reported on a planned failure. Where the module asks for the size
    // first and reads afterwards, nth 1 hits the sizing call, which fails on the platform too, and
    // nth 2 hits the read.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&GetTokenInformation)>()(token, kind, information, size, needed);
}

// --- shell (shlwapi) -------------------------------------------------------

DWORD WINAPI SHDeleteEmptyKeyAHook(HKEY key, LPCSTR subkey) {
    Call call(&SHDeleteEmptyKeyAHook);
    // Although it lives in shlwapi, this function returns its error like the registry functions,
    // so the last error is left alone and Failure is not used.
    if (call.fails()) return call.error();
    return call.target<decltype(&SHDeleteEmptyKeyA)>()(key, subkey);
}

BOOL WINAPI PathIsFileSpecAHook(LPCSTR path) {
    Call call(&PathIsFileSpecAHook);
    // FALSE is also the regular answer for a text with path separators, so a planned failure looks
    // to the caller like a name that is not a bare file name.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&PathIsFileSpecA)>()(path);
}

BOOL WINAPI PathRemoveFileSpecAHook(LPSTR path) {
    Call call(&PathRemoveFileSpecAHook);
    // The path is edited in place, so on a planned failure it still has its file name. FALSE also
    // means that there was nothing to remove.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&PathRemoveFileSpecA)>()(path);
}

LPSTR WINAPI PathCombineAHook(LPSTR destination, LPCSTR directory, LPCSTR file) {
    Call call(&PathCombineAHook);
    // The destination keeps its former content here, so the null result is the sole sign of the
    // failure.
    if (call.fails()) return Failure<LPSTR>(call.error(), nullptr);
    return call.target<decltype(&PathCombineA)>()(destination, directory, file);
}

// --- loader (kernel32) -----------------------------------------------------

HMODULE WINAPI LoadLibraryAHook(LPCSTR name) {
    Call call(&LoadLibraryAHook);
    // The library is not loaded at all on a planned failure: its DllMain does not run and no
    // reference is taken.
    if (call.fails()) return Failure<HMODULE>(call.error(), nullptr);
    HMODULE module = call.target<decltype(&LoadLibraryA)>()(name);
    // Called without a check, so Obtained is also given the null of a load that the platform
    // itself refused.
    Obtained(kModules, module);
    return module;
}

HMODULE WINAPI LoadLibraryExAHook(LPCSTR name, HANDLE file, DWORD flags) {
    Call call(&LoadLibraryExAHook);
    if (call.fails()) return Failure<HMODULE>(call.error(), nullptr);
    HMODULE module = call.target<decltype(&LoadLibraryExA)>()(name, file, flags);
    Obtained(kModules, module);
    return module;
}

BOOL WINAPI FreeLibraryHook(HMODULE module) {
    Call call(&FreeLibraryHook);
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL freed = call.target<decltype(&FreeLibrary)>()(module);
    // The loader counts references, and each successful FreeLibrary gives back one of them, even
    // when the module stays loaded because others hold it.
    if (freed) Released(kModules, module);
    return freed;
}

HMODULE WINAPI LoadLibraryExWHook(LPCWSTR name, HANDLE file, DWORD flags) {
    Call call(&LoadLibraryExWHook);
    if (call.fails()) return Failure<HMODULE>(call.error(), nullptr);
    // Flags pass through unchanged, and a load for data or resources is recorded like a regular
    // one, since it needs its FreeLibrary as well.
    HMODULE module = call.target<decltype(&LoadLibraryExW)>()(name, file, flags);
    Obtained(kModules, module);
    return module;
}

// A pinned module is never unloaded: the load it was pinned for needs no
// FreeLibrary any more. A plain call takes a reference of its own.
BOOL WINAPI GetModuleHandleExWHook(DWORD flags, LPCWSTR name, HMODULE* module) {
    Call call(&GetModuleHandleExWHook);
    if (call.fails()) {
        // Clears the output as a failed lookup does, so that the caller cannot go on with a stale
        // module.
        if (module) *module = nullptr;
        return Failure<BOOL>(call.error(), FALSE);
    }
    BOOL found = call.target<decltype(&GetModuleHandleExW)>()(flags, name, module);
    if (found && module) {
        // The third case records nothing: with GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the
        // call takes no reference, so there is none to give back. With flags 0 it takes one, and
        // the module owes a FreeLibrary.
        if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN)
            Released(kModules, *module);
        else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
            Obtained(kModules, *module);
    }
    return found;
}

// What the module binds on first use gets the seam's hook.
FARPROC WINAPI GetProcAddressHook(HMODULE module, LPCSTR name) {
    Call call(&GetProcAddressHook);
    // A null result looks to the module like a function that the library does not have, so a test
    // can take the path for a platform that lacks it.
    if (call.fails()) return Failure<FARPROC>(call.error(), nullptr);
    FARPROC address = call.target<decltype(&GetProcAddress)>()(module, name);
    // The real address is looked up first and handed to LazyHookFor, which decides what the module
    // gets. The name is passed on as a pointer and not read here, because GetProcAddress also
    // accepts an ordinal in its place.
    return reinterpret_cast<FARPROC>(LazyHookFor(module, name, reinterpret_cast<void*>(address)));
}

DWORD WINAPI GetFullPathNameAHook(LPCSTR name, DWORD capacity, LPSTR path, LPSTR* filePart) {
    Call call(&GetFullPathNameAHook);
    // A planned failure gives 0. The other awkward answer, a length larger than the buffer, is no
    // failure value and can be brought about by a replacement or a truly small buffer.
    if (call.fails()) return Failure<DWORD>(call.error(), 0);
    return call.target<decltype(&GetFullPathNameA)>()(name, capacity, path, filePart);
}

DWORD WINAPI GetModuleFileNameAHook(HMODULE module, LPSTR path, DWORD capacity) {
    Call call(&GetModuleFileNameAHook);
    // The path buffer is not touched. A truncated path is reported by the platform as a result
    // equal to the capacity, and that reaches the caller unchanged.
    if (call.fails()) return Failure<DWORD>(call.error(), 0);
    return call.target<decltype(&GetModuleFileNameA)>()(module, path, capacity);
}

// --- INI files (kernel32) --------------------------------------------------

// As the platform does when it finds nothing: an empty text and no characters.
DWORD WINAPI GetPrivateProfileStringAHook(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size,
                                          LPCSTR file) {
    Call call(&GetPrivateProfileStringAHook);
    if (call.fails()) {
        // A size of 0 leaves no room even for the terminator, hence the check. The fallback is not
        // copied, so a planned failure differs from a missing key, for which the platform hands
        // out the caller's fallback.
        if (buffer && size > 0) buffer[0] = '\0';
        return Failure<DWORD>(call.error(), 0);
    }
    return call.target<decltype(&GetPrivateProfileStringA)>()(section, key, fallback, buffer, size, file);
}

BOOL WINAPI WritePrivateProfileStringAHook(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    Call call(&WritePrivateProfileStringAHook);
    // The file is left as it was. Deleting goes through this function too (a null value removes
    // the key, a null key the section), so both counts and plans include deletions.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&WritePrivateProfileStringA)>()(section, key, value, file);
}

// --- kernel handles and views (kernel32) -----------------------------------

HANDLE WINAPI CreateFileMappingAHook(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection,
                                     DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
    Call call(&CreateFileMappingAHook);
    if (call.fails()) return Failure<HANDLE>(call.error(), nullptr);
    HANDLE mapping =
        call.target<decltype(&CreateFileMappingA)>()(file, security, protection, sizeHigh, sizeLow, name);
    // Opening a named section that exists already also gives a handle of its own, which needs its
    // own CloseHandle and is recorded like a new one.
    Obtained(kKernelHandles, mapping);
    return mapping;
}

LPVOID WINAPI MapViewOfFileHook(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T size) {
    Call call(&MapViewOfFileHook);
    if (call.fails()) return Failure<LPVOID>(call.error(), nullptr);
    LPVOID view = call.target<decltype(&MapViewOfFile)>()(mapping, access, offsetHigh, offsetLow, size);
    // Views have a balance apart from kernel handles: a view stays mapped after the section's
    // handle is closed, so closing the handle must not hide a view that was left behind.
    Obtained(kViews, view);
    return view;
}

LPVOID WINAPI MapViewOfFileExHook(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T size,
                                  LPVOID address) {
    Call call(&MapViewOfFileExHook);
    if (call.fails()) return Failure<LPVOID>(call.error(), nullptr);
    // The platform either maps at the requested address or returns null. To test a caller that
    // falls back to another address, fail the 1st call and let the 2nd through.
    LPVOID view = call.target<decltype(&MapViewOfFileEx)>()(mapping, access, offsetHigh, offsetLow, size, address);
    Obtained(kViews, view);
    return view;
}

BOOL WINAPI UnmapViewOfFileHook(LPCVOID view) {
    Call call(&UnmapViewOfFileHook);
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL unmapped = call.target<decltype(&UnmapViewOfFile)>()(view);
    // UnmapViewOfFile takes the address that the mapping call returned, so the same value that was
    // recorded there is given back here, whichever of the two mapping functions made the view.
    if (unmapped) Released(kViews, view);
    return unmapped;
}

HANDLE WINAPI CreateEventAHook(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name) {
    Call call(&CreateEventAHook);
    if (call.fails()) return Failure<HANDLE>(call.error(), nullptr);
    HANDLE event = call.target<decltype(&CreateEventA)>()(security, manualReset, initialState, name);
    // An event is recorded whether it is new or a named one that existed: both give a handle to
    // close.
    Obtained(kKernelHandles, event);
    return event;
}

HANDLE WINAPI CreateMutexExAHook(LPSECURITY_ATTRIBUTES security, LPCSTR name, DWORD flags, DWORD access) {
    Call call(&CreateMutexExAHook);
    if (call.fails()) return Failure<HANDLE>(call.error(), nullptr);
    HANDLE mutex = call.target<decltype(&CreateMutexExA)>()(security, name, flags, access);
    // What is tracked is the handle and not who owns the mutex; a missing ReleaseMutex does not
    // show in this balance.
    Obtained(kKernelHandles, mutex);
    return mutex;
}

DWORD WINAPI WaitForSingleObjectHook(HANDLE handle, DWORD milliseconds) {
    Call call(&WaitForSingleObjectHook);
    // WAIT_FAILED differs from a time-out and from an abandoned mutex. The object is not waited
    // on, so an automatic event stays signalled and a mutex is not acquired; the caller must not
    // release it afterwards.
    if (call.fails()) return Failure<DWORD>(call.error(), WAIT_FAILED);
    return call.target<decltype(&WaitForSingleObject)>()(handle, milliseconds);
}

DWORD WINAPI WaitForMultipleObjectsHook(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds) {
    Call call(&WaitForMultipleObjectsHook);
    // No handle of the array is looked at on a planned failure, so the result names no index.
    // Results such as WAIT_OBJECT_0 + 1 come from the platform or a replacement.
    if (call.fails()) return Failure<DWORD>(call.error(), WAIT_FAILED);
    return call.target<decltype(&WaitForMultipleObjects)>()(count, handles, all, milliseconds);
}

// Cannot fail; counted and replaceable only.
void WINAPI SleepHook(DWORD milliseconds) {
    // There is no result to fail with, so the plan is not consulted; the slot is bound with
    // canFail false to match. A replacement can record the delay and return at once, which keeps a
    // test of retries short.
    Call call(&SleepHook);
    call.target<decltype(&Sleep)>()(milliseconds);
}

BOOL WINAPI ReleaseMutexHook(HANDLE mutex) {
    Call call(&ReleaseMutexHook);
    // After a planned failure the calling thread still owns the mutex, so other threads keep
    // waiting for it until it is released or the thread ends.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&ReleaseMutex)>()(mutex);
}

bool IsOwnProcess(HANDLE process) {
    // GetCurrentProcess gives a constant pudo-handle, while a real handle to the same process has
    // another value, so the process ids are compared as well. GetProcessId gives 0 when it cannot
    // tell, which is not this process's id.
    return process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId();
}

// Only handles made in (or closed out of) this process count.
BOOL WINAPI DuplicateHandleHook(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                DWORD access, BOOL inherit, DWORD options) {
    Call call(&DuplicateHandleHook);
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL duplicated =
        call.target<decltype(&DuplicateHandle)>()(sourceProcess, source, targetProcess, target, access, inherit,
                                                  options);
    if (duplicated) {
        // The two checks are independent. Moving a handle within this process records one obtained
        // and one released, leaving the balance as it was; sending a duplicate to another process
        // records nothing obtained, since that handle cannot be closed here.
        if (target && IsOwnProcess(targetProcess)) Obtained(kKernelHandles, *target);
        if ((options & DUPLICATE_CLOSE_SOURCE) && IsOwnProcess(sourceProcess)) Released(kKernelHandles, source);
    }
    return duplicated;
}

BOOL WINAPI CloseHandleHook(HANDLE handle) {
    Call call(&CloseHandleHook);
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    BOOL closed = call.target<decltype(&CloseHandle)>()(handle);
    // Handles from functions that have no hook here, such as CreateFile, are closed through this
    // call too, so Released can be given a handle that was not recorded.
    if (closed) Released(kKernelHandles, handle);
    return closed;
}

// --- clock (kernel32) ------------------------------------------------------

BOOL WINAPI QueryPerformanceCounterHook(LARGE_INTEGER* count) {
    Call call(&QueryPerformanceCounterHook);
    // The count is not written on a planned failure, so a caller that ignores the result computes
    // with its variable's former content.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&QueryPerformanceCounter)>()(count);
}

BOOL WINAPI QueryPerformanceFrequencyHook(LARGE_INTEGER* frequency) {
    Call call(&QueryPerformanceFrequencyHook);
    // Counter and frequency have separate slots, so a test can fail either one alone. A test that
    // replaces the clock normally replaces both, since an interval is the difference of counts
    // divided by the frequency.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&QueryPerformanceFrequency)>()(frequency);
}

// Cannot fail; counted and replaceable only.
void WINAPI GetSystemTimeHook(LPSYSTEMTIME time) {
    Call call(&GetSystemTimeHook);
    // Through a replacement a test can fix the date and time that the module sees, for example to
    // compare a time stamp with an exact text.
    call.target<decltype(&GetSystemTime)>()(time);
}

// --- sections (ntdll): the failure NTSTATUS is the result ------------------

NTSTATUS NTAPI NtQuerySectionHook(HANDLE section, ULONG kind, PVOID information, SIZE_T size, PSIZE_T returned) {
    Call call(&NtQuerySectionHook);
    // Neither the information nor the returned size is written, so the status alone tells the
    // caller that the section's size is unknown.
    if (call.fails()) return NtFailure(call.error());
    return call.target<decltype(&NtQuerySection)>()(section, kind, information, size, returned);
}

// --- GUID texts (ntdll): the failure NTSTATUS is the result ----------------

NTSTATUS NTAPI RtlStringFromGUIDHook(REFGUID guid, PUNICODE_STRING text) {
    Call call(&RtlStringFromGUIDHook);
    if (call.fails()) {
        // Leaves an empty text with a null buffer, so a caller that frees it after the failure
        // does not hand a stray pointer to the heap.
        if (text) *text = UNICODE_STRING{};
        return NtFailure(call.error());
    }
    NTSTATUS status = call.target<decltype(&RtlStringFromGUID)>()(guid, text);
    // The buffer's address is recorded and not that of the structure: the structure belongs to the
    // caller and may be copied, while the buffer is what has to be freed.
    if (NT_SUCCESS(status) && text) Obtained(kComTexts, text->Buffer);
    return status;
}

NTSTATUS NTAPI RtlGUIDFromStringHook(PUNICODE_STRING text, GUID* guid) {
    Call call(&RtlGUIDFromStringHook);
    // The GUID keeps the caller's content. An unreadable text needs no plan: the platform's own
    // failure status comes through the target.
    if (call.fails()) return NtFailure(call.error());
    return call.target<decltype(&RtlGUIDFromString)>()(text, guid);
}

// Cannot fail; gives back a text that RtlStringFromGUID made.
VOID NTAPI RtlFreeUnicodeStringHook(PUNICODE_STRING text) {
    Call call(&RtlFreeUnicodeStringHook);
    // Read before the call, because RtlFreeUnicodeString clears the structure: afterwards the
    // buffer would be null and the text would seem never to have been given back.
    const void* buffer = text ? text->Buffer : nullptr;
    call.target<decltype(&RtlFreeUnicodeString)>()(text);
    Released(kComTexts, buffer);
}

// --- COM (ole32): the failure HRESULT is the result ------------------------

HRESULT WINAPI StringFromCLSIDHook(REFCLSID classId, LPOLESTR* text) {
    Call call(&StringFromCLSIDHook);
    if (call.fails()) {
        if (text) *text = nullptr;
        return ComFailure(call.error());
    }
    HRESULT result = call.target<decltype(&StringFromCLSID)>()(classId, text);
    // Shares its balance with the texts from RtlStringFromGUID, so ComTexts() covers both ways of
    // making a text; each is given back by its own function.
    if (SUCCEEDED(result) && text) Obtained(kComTexts, *text);
    return result;
}

HRESULT WINAPI CLSIDFromStringHook(LPCOLESTR text, LPCLSID classId) {
    Call call(&CLSIDFromStringHook);
    // A failure HRESULT can be planned directly: CO_E_CLASSSTRING reaches the caller as it is,
    // just as for a malformed text.
    if (call.fails()) return ComFailure(call.error());
    return call.target<decltype(&CLSIDFromString)>()(text, classId);
}

HRESULT WINAPI CoCreateGuidHook(GUID* guid) {
    Call call(&CoCreateGuidHook);
    // The GUID is not filled in on a planned failure and must not be used as if it were fresh.
    if (call.fails()) return ComFailure(call.error());
    return call.target<decltype(&CoCreateGuid)>()(guid);
}

HRESULT WINAPI CoCreateInstanceHook(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                    LPVOID* object) {
    Call call(&CoCreateInstanceHook);
    if (call.fails()) {
        // COM callers may rely on a null object after a failed creation, so the output is cleared
        // as the platform would do.
        if (object) *object = nullptr;
        return ComFailure(call.error());
    }
    // The object is not recorded: the seam balances keys, modules, handles, views and texts, so a
    // missing Release of a COM object does not show.
    return call.target<decltype(&CoCreateInstance)>()(classId, outer, context, interfaceId, object);
}

// Cannot fail; gives back a text that StringFromCLSID made.
void WINAPI CoTaskMemFreeHook(LPVOID memory) {
    Call call(&CoTaskMemFreeHook);
    call.target<decltype(&CoTaskMemFree)>()(memory);
    // The address serves just as a value to look up and is not read after the free. Other task
    // memory is freed this way as well, so it need not be one of the recorded texts.
    Released(kComTexts, memory);
}

// --- console (kernel32) -----------------------------------------------------

BOOL WINAPI GetConsoleModeHook(HANDLE console, LPDWORD mode) {
    Call call(&GetConsoleModeHook);
    // GetConsoleMode fails for a handle that is no console, which is a common way to notice
    // redirected output. A planned failure thus leads a caller that checks this into its path for
    // files and pipes.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&GetConsoleMode)>()(console, mode);
}

BOOL WINAPI WriteConsoleWHook(HANDLE console, const void* text, DWORD count, LPDWORD written, LPVOID reserved) {
    Call call(&WriteConsoleWHook);
    // Nothing is printed and the number of characters written is not reported. A partial write is
    // a success with a smaller count and needs a replacement.
    if (call.fails()) return Failure<BOOL>(call.error(), FALSE);
    return call.target<decltype(&WriteConsoleW)>()(console, text, count, written, reserved);
}

// --- window (user32) -------------------------------------------------------

int WINAPI MessageBoxAHook(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Call call(&MessageBoxAHook);
    // 0 means that the box could not be shown; the buttons give values above 0. Without a plan or
    // a replacement a real box opens and holds up the test until someone answers it.
    if (call.fails()) return Failure<int>(call.error(), 0);
    return call.target<decltype(&MessageBoxA)>()(owner, text, caption, type);
}

// The hook in the signature of the function it stands for; a mismatch does not compile.
template <typename Function>
Slot Bind(const char* dll, const char* function, Function hook, bool canFail = true) {
    // The check depends on the caller naming the type: Bind<decltype(&Sleep)> makes the compiler
    // convert the hook to that signature. Left out, the type would be deduced from the hook itself
    // and would match whatever it is.
    Slot slot;
    slot.dll = dll;
    slot.function = function;
    // From here on the type is lost, and Call::target has to be told it again, so the hook and its
    // row in the table must name the same function.
    slot.hook = reinterpret_cast<void*>(hook);
    // False goes with hooks that do not ask call.fails(): Sleep, GetSystemTime,
    // RtlFreeUnicodeString and CoTaskMemFree. A plan for them could have no effect.
    slot.canFail = canFail;
    return slot;
}

}  // namespace

std::vector<Slot>& Slots() {
    // Built on the first call and kept until the program ends, so each caller gets the same slots
    // by reference. The compiler checks a row's signature but not its two texts: a misspelt DLL or
    // function name still compiles. A new hook needs a row here, or nothing can find it by name.
    static std::vector<Slot> slots = {
        Bind<decltype(&RegOpenKeyExA)>("ADVAPI32.dll", "RegOpenKeyExA", &RegOpenKeyExAHook),
        Bind<decltype(&RegCreateKeyExA)>("ADVAPI32.dll", "RegCreateKeyExA", &RegCreateKeyExAHook),
        Bind<decltype(&RegQueryValueExA)>("ADVAPI32.dll", "RegQueryValueExA", &RegQueryValueExAHook),
        Bind<decltype(&RegSetValueExA)>("ADVAPI32.dll", "RegSetValueExA", &RegSetValueExAHook),
        Bind<decltype(&RegDeleteValueA)>("ADVAPI32.dll", "RegDeleteValueA", &RegDeleteValueAHook),
        Bind<decltype(&RegDeleteKeyA)>("ADVAPI32.dll", "RegDeleteKeyA", &RegDeleteKeyAHook),
        Bind<decltype(&RegEnumKeyExA)>("ADVAPI32.dll", "RegEnumKeyExA", &RegEnumKeyExAHook),
        Bind<decltype(&RegEnumValueA)>("ADVAPI32.dll", "RegEnumValueA", &RegEnumValueAHook),
        Bind<decltype(&RegEnumKeyExW)>("ADVAPI32.dll", "RegEnumKeyExW", &RegEnumKeyExWHook),
        Bind<decltype(&RegEnumValueW)>("ADVAPI32.dll", "RegEnumValueW", &RegEnumValueWHook),
        Bind<decltype(&RegQueryValueExW)>("ADVAPI32.dll", "RegQueryValueExW", &RegQueryValueExWHook),
        Bind<decltype(&RegQueryInfoKeyA)>("ADVAPI32.dll", "RegQueryInfoKeyA", &RegQueryInfoKeyAHook),
        Bind<decltype(&RegNotifyChangeKeyValue)>("ADVAPI32.dll", "RegNotifyChangeKeyValue",
                                                 &RegNotifyChangeKeyValueHook),
        Bind<decltype(&RegCloseKey)>("ADVAPI32.dll", "RegCloseKey", &RegCloseKeyHook),
        Bind<decltype(&OpenProcessToken)>("ADVAPI32.dll", "OpenProcessToken", &OpenProcessTokenHook),
        Bind<decltype(&OpenThreadToken)>("ADVAPI32.dll", "OpenThreadToken", &OpenThreadTokenHook),
        Bind<decltype(&GetTokenInformation)>("ADVAPI32.dll", "GetTokenInformation", &GetTokenInformationHook),
        Bind<decltype(&SHDeleteEmptyKeyA)>("SHLWAPI.dll", "SHDeleteEmptyKeyA", &SHDeleteEmptyKeyAHook),
        Bind<decltype(&PathIsFileSpecA)>("SHLWAPI.dll", "PathIsFileSpecA", &PathIsFileSpecAHook),
        Bind<decltype(&PathRemoveFileSpecA)>("SHLWAPI.dll", "PathRemoveFileSpecA", &PathRemoveFileSpecAHook),
        Bind<decltype(&PathCombineA)>("SHLWAPI.dll", "PathCombineA", &PathCombineAHook),
        Bind<decltype(&LoadLibraryA)>("KERNEL32.dll", "LoadLibraryA", &LoadLibraryAHook),
        Bind<decltype(&LoadLibraryExA)>("KERNEL32.dll", "LoadLibraryExA", &LoadLibraryExAHook),
        Bind<decltype(&FreeLibrary)>("KERNEL32.dll", "FreeLibrary", &FreeLibraryHook),
        Bind<decltype(&GetProcAddress)>("KERNEL32.dll", "GetProcAddress", &GetProcAddressHook),
        Bind<decltype(&LoadLibraryExW)>("KERNEL32.dll", "LoadLibraryExW", &LoadLibraryExWHook),
        Bind<decltype(&GetModuleHandleExW)>("KERNEL32.dll", "GetModuleHandleExW", &GetModuleHandleExWHook),
        Bind<decltype(&GetFullPathNameA)>("KERNEL32.dll", "GetFullPathNameA", &GetFullPathNameAHook),
        Bind<decltype(&GetModuleFileNameA)>("KERNEL32.dll", "GetModuleFileNameA", &GetModuleFileNameAHook),
        Bind<decltype(&GetPrivateProfileStringA)>("KERNEL32.dll", "GetPrivateProfileStringA",
                                                  &GetPrivateProfileStringAHook),
        Bind<decltype(&WritePrivateProfileStringA)>("KERNEL32.dll", "WritePrivateProfileStringA",
                                                    &WritePrivateProfileStringAHook),
        Bind<decltype(&CreateFileMappingA)>("KERNEL32.dll", "CreateFileMappingA", &CreateFileMappingAHook),
        Bind<decltype(&MapViewOfFile)>("KERNEL32.dll", "MapViewOfFile", &MapViewOfFileHook),
        Bind<decltype(&MapViewOfFileEx)>("KERNEL32.dll", "MapViewOfFileEx", &MapViewOfFileExHook),
        Bind<decltype(&UnmapViewOfFile)>("KERNEL32.dll", "UnmapViewOfFile", &UnmapViewOfFileHook),
        Bind<decltype(&CreateEventA)>("KERNEL32.dll", "CreateEventA", &CreateEventAHook),
        Bind<decltype(&CreateMutexExA)>("KERNEL32.dll", "CreateMutexExA", &CreateMutexExAHook),
        Bind<decltype(&WaitForSingleObject)>("KERNEL32.dll", "WaitForSingleObject", &WaitForSingleObjectHook),
        Bind<decltype(&WaitForMultipleObjects)>("KERNEL32.dll", "WaitForMultipleObjects",
                                                &WaitForMultipleObjectsHook),
        Bind<decltype(&ReleaseMutex)>("KERNEL32.dll", "ReleaseMutex", &ReleaseMutexHook),
        Bind<decltype(&Sleep)>("KERNEL32.dll", "Sleep", &SleepHook, false),
        Bind<decltype(&DuplicateHandle)>("KERNEL32.dll", "DuplicateHandle", &DuplicateHandleHook),
        Bind<decltype(&CloseHandle)>("KERNEL32.dll", "CloseHandle", &CloseHandleHook),
        Bind<decltype(&QueryPerformanceCounter)>("KERNEL32.dll", "QueryPerformanceCounter",
                                                 &QueryPerformanceCounterHook),
        Bind<decltype(&QueryPerformanceFrequency)>("KERNEL32.dll", "QueryPerformanceFrequency",
                                                   &QueryPerformanceFrequencyHook),
        Bind<decltype(&GetSystemTime)>("KERNEL32.dll", "GetSystemTime", &GetSystemTimeHook, false),
        Bind<decltype(&NtQuerySection)>("ntdll.dll", "NtQuerySection", &NtQuerySectionHook),
        Bind<decltype(&RtlStringFromGUID)>("ntdll.dll", "RtlStringFromGUID", &RtlStringFromGUIDHook),
        Bind<decltype(&RtlGUIDFromString)>("ntdll.dll", "RtlGUIDFromString", &RtlGUIDFromStringHook),
        Bind<decltype(&RtlFreeUnicodeString)>("ntdll.dll", "RtlFreeUnicodeString", &RtlFreeUnicodeStringHook, false),
        Bind<decltype(&StringFromCLSID)>("ole32.dll", "StringFromCLSID", &StringFromCLSIDHook),
        Bind<decltype(&CLSIDFromString)>("ole32.dll", "CLSIDFromString", &CLSIDFromStringHook),
        Bind<decltype(&CoCreateGuid)>("ole32.dll", "CoCreateGuid", &CoCreateGuidHook),
        Bind<decltype(&CoCreateInstance)>("ole32.dll", "CoCreateInstance", &CoCreateInstanceHook),
        Bind<decltype(&CoTaskMemFree)>("ole32.dll", "CoTaskMemFree", &CoTaskMemFreeHook, false),
        Bind<decltype(&GetConsoleMode)>("KERNEL32.dll", "GetConsoleMode", &GetConsoleModeHook),
        Bind<decltype(&WriteConsoleW)>("KERNEL32.dll", "WriteConsoleW", &WriteConsoleWHook),
        Bind<decltype(&MessageBoxA)>("USER32.dll", "MessageBoxA", &MessageBoxAHook),
    };
    return slots;
}

}  // namespace qxtest::seam
