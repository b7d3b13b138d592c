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

    // CreateFileMappingA: paging-file backed, opened instead when the name exists.
    qx::UniqueKernelHandle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name));
    DWORD error = GetLastError();
    if (!mapping) {
        SetError(lastError, error);
        return nullptr;
    }
    if (alreadyExisted) *alreadyExisted = error == ERROR_ALREADY_EXISTS ? 1 : 0;

    // MapViewOfFileEx: the whole object, writable, wherever the system puts it.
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
