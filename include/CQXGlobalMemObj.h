/**
 * @file CQXGlobalMemObj.h
 * @brief CQXGlobalMemObj, a block of memory shared between processes by name.
 */
#ifndef CQXGLOBALMEMOBJ_H
#define CQXGLOBALMEMOBJ_H

/** @cond INTERNAL */
#if defined(EFFECTMANAGER_BUILD)
#define CQXGLOBALMEMOBJ_API __declspec(dllexport)
#else
#define CQXGLOBALMEMOBJ_API __declspec(dllimport)
#endif
/** @endcond */

/**
 * @brief A block of memory shared between processes by name, backed by the
 *        paging file.
 *
 * Create() maps a read-write view of the whole block (creating the block,
 * or opening it when one of that name exists); Destroy() unmaps the view and
 * closes the block. A block Create() makes admits only the user the caller
 * acts as (the thread's user while it impersonates, else the process's) and
 * the system. Copies of an object name the same
 * mapping, so a Destroy() through any of them releases it. Destroying the
 * object itself does not release a mapping still held: call Destroy() first.
 *
 * Error codes are Win32 codes, written to the optional @c lastError only on
 * failure. One object must not be used by two threads at once.
 */
class CQXGLOBALMEMOBJ_API CQXGlobalMemObj {
public:
    /** @brief Nothing mapped. */
    CQXGlobalMemObj();
    /** @brief Names the same mapping as @p other. */
    CQXGlobalMemObj(const CQXGlobalMemObj& other);
    /** @brief Releases the object only; a mapping still held stays until
               the process ends. */
    ~CQXGlobalMemObj();

    /** @brief Names the same mapping as @p other from now on. */
    CQXGlobalMemObj& operator=(const CQXGlobalMemObj& other);

    /**
     * @brief Creates the named block, or opens it when it exists, and maps a
     *        read-write view of the whole block.
     * @param size           the block's size in bytes; at least this many are
     *                       mapped. An existing block keeps the size its
     *                       creator gave it and is mapped whole; one smaller
     *                       than @p size is refused with 5
     *                       (ERROR_ACCESS_DENIED), and nothing stays mapped.
     *                       The size compared is the one the system keeps,
     *                       which some systems round up to whole pages.
     * @param name           the block's name; null for an unnamed block no
     *                       other process can find.
     * @param alreadyExisted receives 1 when the block was opened, 0 when
     *                       created; may be null.
     * @param lastError      receives the error on failure: 8 (no mapping
     *                       record), 87 (size 0), 5 (an existing block
     *                       smaller than @p size), otherwise the system's
     *                       from reading the caller's token, creating or
     *                       opening the block (6 when the name belongs to
     *                       another kind of object), asking its size or
     *                       mapping it; may be null.
     * @return the view's address; null on failure. Creating again while
     *         mapped replaces the object's mapping; the earlier one stays
     *         until the process ends.
     */
    void* Create(unsigned long size, const char* name, int* alreadyExisted, unsigned long* lastError);
    /**
     * @brief Unmaps the view and closes the block.
     * @param lastError receives the error on failure: 6 when nothing is
     *                  mapped, otherwise the system's from unmapping (the
     *                  mapping is then left as it was); may be null.
     * @return 1 on success, 0 on failure.
     */
    int Destroy(unsigned long* lastError);

private:
    struct MappingRecord;
    MappingRecord* record_;
};

#endif /* CQXGLOBALMEMOBJ_H */
