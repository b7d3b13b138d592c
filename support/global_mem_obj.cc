#include "CQXGlobalMemObj.h"

#include "common/section_query.h"
#include "common/unique_handle.h"

#include <windows.h>

#include <new>

// Shared by every copy of one object; the last copy to go frees it. A view
// of null means nothing is mapped, which keeps Destroy away from handles it
// no longer owns.
struct CQXGlobalMemObj::MappingRecord {
    HANDLE mapping = nullptr;
    void* view = nullptr;
    LONG references = 1;
};

namespace {

void SetError(unsigned long* lastError, DWORD error) {
    if (lastError) *lastError = error;
}

// The token the caller acts with: its thread's while it impersonates, else
// its process's. ERROR_SUCCESS, or the system's error.
DWORD OpenEffectiveToken(qx::UniqueKernelHandle& token) {
    // Checked against the process's own rights, so a thread impersonating a
    // client at identification level can still read its token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_NO_TOKEN) return error;
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) ? ERROR_SUCCESS : GetLastError();
}

// Security for a block this class creates: full access for the user the
// caller acts as and for the system, and for nobody else. Default security
// would let any process of the session open the block by its name.
class UserOnlySecurity {
public:
    // ERROR_SUCCESS, or the system's error.
    DWORD Build() {
        qx::UniqueKernelHandle token;
        DWORD error = OpenEffectiveToken(token);
        if (error != ERROR_SUCCESS) return error;
        DWORD size = 0;
        if (!GetTokenInformation(token.get(), TokenUser, &user_, sizeof user_, &size)) return GetLastError();
        DWORD systemSize = sizeof system_;
        if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &systemSize) ||
            !InitializeAcl(&acl_.acl, sizeof acl_, ACL_REVISION) ||
            !AddAccessAllowedAce(&acl_.acl, ACL_REVISION, GENERIC_ALL, user_.token.User.Sid) ||
            !AddAccessAllowedAce(&acl_.acl, ACL_REVISION, GENERIC_ALL, system_) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, &acl_.acl, FALSE))
            return GetLastError();
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return ERROR_SUCCESS;
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    union {
        TOKEN_USER token;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } user_;
    BYTE system_[SECURITY_MAX_SID_SIZE];
    union {
        ACL acl;
        BYTE bytes[sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
    } acl_;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_ = {};
};

// The block's size as the system keeps it (whole pages on some systems,
// so a block smaller within its last page cannot be told apart there).
// ERROR_SUCCESS, or the system's error.
DWORD BlockSize(HANDLE mapping, ULONGLONG& size) {
    SectionBasicInformation information = {};
    const NTSTATUS status =
        NtQuerySection(mapping, kSectionBasicInformation, &information, sizeof information, nullptr);
    if (!NT_SUCCESS(status)) return RtlNtStatusToDosError(status);
    size = static_cast<ULONGLONG>(information.size.QuadPart);
    return ERROR_SUCCESS;
}

}  // namespace

CQXGlobalMemObj::CQXGlobalMemObj() : record_(new (std::nothrow) MappingRecord) {}

CQXGlobalMemObj::CQXGlobalMemObj(const CQXGlobalMemObj& other) : record_(other.record_) {
    if (record_) InterlockedIncrement(&record_->references);
}

CQXGlobalMemObj::~CQXGlobalMemObj() {
    // A mapping still held stays: other copies, or views handed out earlier,
    // may still be in use.
    if (record_ && InterlockedDecrement(&record_->references) == 0) delete record_;
}

CQXGlobalMemObj& CQXGlobalMemObj::operator=(const CQXGlobalMemObj& other) {
    // Take the new reference first, so self-assignment cannot free the record.
    if (other.record_) InterlockedIncrement(&other.record_->references);
    if (record_ && InterlockedDecrement(&record_->references) == 0) delete record_;
    record_ = other.record_;
    return *this;
}

void* CQXGlobalMemObj::Create(unsigned long size, const char* name, int* alreadyExisted, unsigned long* lastError) {
    if (!record_) {
        SetError(lastError, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (size == 0) {
        SetError(lastError, ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    UserOnlySecurity security;
    DWORD error = security.Build();
    if (error != ERROR_SUCCESS) {
        SetError(lastError, error);
        return nullptr;
    }
    // CreateFileMappingA: paging-file backed, opened instead when the name
    // exists (then with the creator's size and security).
    qx::UniqueKernelHandle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, security.attributes(), PAGE_READWRITE, 0, size, name));
    error = GetLastError();
    if (!mapping) {
        SetError(lastError, error);
        return nullptr;
    }
    if (alreadyExisted) *alreadyExisted = error == ERROR_ALREADY_EXISTS ? 1 : 0;

    // A block of this name that another process made smaller than asked for
    // is refused, as the system refuses a view beyond a block's end, instead
    // of a view the caller would write past.
    ULONGLONG existing = 0;
    error = BlockSize(mapping.get(), existing);
    if (error == ERROR_SUCCESS && existing < size) error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) {
        SetError(lastError, error);
        return nullptr;
    }

    // MapViewOfFileEx: writable, the whole block (length 0), which is the
    // creator's size when the block existed already.
    void* view = MapViewOfFileEx(mapping.get(), FILE_MAP_WRITE, 0, 0, 0, nullptr);
    if (!view) {
        SetError(lastError, GetLastError());
        return nullptr;
    }

    // An earlier mapping of this record stays as it is: views handed out for
    // it may still be in use.
    record_->mapping = mapping.release();
    record_->view = view;
    return view;
}

int CQXGlobalMemObj::Destroy(unsigned long* lastError) {
    if (!record_ || !record_->view) {
        SetError(lastError, ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!UnmapViewOfFile(record_->view)) {
        SetError(lastError, GetLastError());
        return 0;
    }
    CloseHandle(record_->mapping);
    record_->mapping = nullptr;
    record_->view = nullptr;
    return 1;
}
