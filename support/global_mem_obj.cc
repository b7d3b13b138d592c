#include "CQXGlobalMemObj.h"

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

// Security for a block this class creates: full access for the user the
// process runs as and for the system, and for nobody else. Default security
// would let any process of the session open the block by its name.
class UserOnlySecurity {
public:
    // ERROR_SUCCESS, or the system's error.
    DWORD Build() {
        qx::UniqueKernelHandle token;
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
            !GetTokenInformation(token.get(), TokenUser, &user_, sizeof user_, &size))
            return GetLastError();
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

    // MapViewOfFileEx: writable, exactly the size asked for. A block of this
    // name that another process made smaller is refused by the system here
    // (ERROR_ACCESS_DENIED), instead of a view the caller would write past.
    void* view = MapViewOfFileEx(mapping.get(), FILE_MAP_WRITE, 0, 0, size, nullptr);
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
