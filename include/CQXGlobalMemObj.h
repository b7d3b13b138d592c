/*
 * CQXGlobalMemObj: a block of memory shared between processes by name,
 * backed by the paging file.
 *
 * Create maps a read-write view of `size` bytes of the block (creating the
 * block, or opening it when one of that name exists); Destroy unmaps the view
 * and closes the block. A block Create makes admits only the user the process
 * runs as and the system. An existing block smaller than `size` is refused
 * with the system's ERROR_ACCESS_DENIED (5), and nothing stays mapped. Copies of an object name the same mapping, so a Destroy through any
 * of them releases it. Destroying the object itself does not release a
 * mapping still held: call Destroy first.
 *
 * Error codes are Win32 codes, written to the optional lastError only on
 * failure. One object must not be used by two threads at once.
 */
#ifndef CQXGLOBALMEMOBJ_H
#define CQXGLOBALMEMOBJ_H

#if defined(EFFECTMANAGER_BUILD)
#define CQXGLOBALMEMOBJ_API __declspec(dllexport)
#else
#define CQXGLOBALMEMOBJ_API __declspec(dllimport)
#endif

class CQXGLOBALMEMOBJ_API CQXGlobalMemObj {
public:
    CQXGlobalMemObj();
    CQXGlobalMemObj(const CQXGlobalMemObj& other);
    ~CQXGlobalMemObj();

    CQXGlobalMemObj& operator=(const CQXGlobalMemObj& other);

    // The view address, or null on failure (8: no mapping record, 87: size 0,
    // otherwise the system's error). alreadyExisted: 1 when the name was
    // opened rather than created.
    void* Create(unsigned long size, const char* name, int* alreadyExisted, unsigned long* lastError);
    // 1 on success, 0 on failure (6: nothing is mapped, otherwise the system's
    // error from unmapping, with the mapping left as it was).
    int Destroy(unsigned long* lastError);

private:
    struct MappingRecord;
    MappingRecord* record_;
};

#endif /* CQXGLOBALMEMOBJ_H */
