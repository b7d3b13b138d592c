/**
 * @file QXServices.h
 * @brief The flat service interface of EffectManager.dll: component registry,
 *        discovery and instantiation, typed property values, object
 *        identifiers, INI files and interval timing.
 *
 * Every function is extern "C", __stdcall, and exported under its plain name
 * (GetProcAddress(module, "QXEnumComponents")); the import library binds
 * callers to the same names. All texts are 8-bit (ANSI) and zero-terminated;
 * sizes and capacities are byte counts.
 *
 * The component registry lives under HKEY_LOCAL_MACHINE in
 * `SOFTWARE\Lorvane\Component Installed`: one component key per class
 * identifier (`{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}`, upper case), holding
 * the friendly name (default value), "File" (the module), optionally
 * "RefCount", "Class Name" and property values; categories under
 * `Category\<name>\<class identifier>`.
 *
 * @par The size protocol of text results
 * Functions that hand text to the caller take a buffer, its capacity and a
 * @c needed variable. A null buffer asks for the size only: @c needed
 * receives it and the result is ::QXINTRFC_OK. A buffer that is too small
 * gives ::QXINTRFC_BUFFER_TOO_SMALL with the size in @c needed. A call that
 * delivers the text leaves @c needed as it was. Each function says what the
 * size counts.
 *
 * No function throws, shows anything or keeps a handle beyond the call; the
 * platform's own error codes are translated, never passed on.
 */
#ifndef QXSERVICES_H
#define QXSERVICES_H

#include <windows.h>
#include <objbase.h>

/** @cond INTERNAL */
#if defined(EFFECTMANAGER_BUILD)
#define QXAPI __declspec(dllexport)
#else
#define QXAPI __declspec(dllimport)
#endif
/** @endcond */

/**
 * @brief The result of every service function. Shared with other modules and
 *        with stored data: the values never change; 9 and 11 are never given.
 */
typedef enum tagQXINTRFCRESULT {
    QXINTRFC_OK = 0,                      /**< Success. */
    QXINTRFC_LOAD_LIBRARY_FAILED = 1,     /**< The module named by the component's "File" could not be loaded. */
    QXINTRFC_ENTRY_POINT_MISSING = 2,     /**< The loaded module exports no "DllGetClassObject". */
    QXINTRFC_GETCLASSOBJ_FAILED = 3,      /**< The module's DllGetClassObject failed or gave no class factory. */
    QXINTRFC_CREATE_INSTANCE_FAILED = 4,  /**< The class factory's CreateInstance failed or gave no object. */
    QXINTRFC_NOT_FOUND = 5,               /**< The component, its "File", its friendly name or the category is
                                               missing or unreadable. */
    QXINTRFC_CLSID_TO_TEXT_FAILED = 6,    /**< The text of the class identifier argument could not be made. */
    QXINTRFC_TEXT_TO_CLSID_FAILED = 7,    /**< A key name is no class identifier text. */
    QXINTRFC_OBJID_TO_TEXT_FAILED = 8,    /**< The text of the object identifier argument could not be made. */
    QXINTRFC_BUFFER_TOO_SMALL = 10,       /**< The caller's buffer is too small; the size needed is in the
                                               caller's size variable. */
    QXINTRFC_INVALID_ARGUMENT = 12,       /**< A required argument is null or empty. */
    QXINTRFC_REGISTRY_ERROR = 13,         /**< Any other failure of a registry operation. */
    QXINTRFC_ACCESS_DENIED = 14,          /**< The platform refused access (ERROR_ACCESS_DENIED). */
    QXINTRFC_INI_FILE_ERROR = 15          /**< Any other failure of an INI-file operation. */
} QXINTRFCRESULT;

/** @brief The type of a stored property value. */
typedef enum tagQXVALUETYPE {
    QXVALUETYPE_BINARY = 0,  /**< REG_BINARY: bytes as given. */
    QXVALUETYPE_DWORD = 1,   /**< REG_DWORD: a 4-byte number. */
    QXVALUETYPE_STRING = 2,  /**< REG_SZ: a text; stored with the terminator only if the size includes it. */
    QXVALUETYPE_OTHER = -1   /**< Reported for every other registry type; any value other than 0, 1 and 2
                                  is written as REG_NONE. */
} QXVALUETYPE;

/**
 * @brief Identity of a client of an object's settings.
 *
 * The functions read only the leading zero-terminated name; a name that
 * fills the array without a terminator is refused. An empty name stands for
 * the client "Default Client".
 */
typedef struct tagQXCLIENTID {
    char clientName[256];  /**< The client name, zero-terminated. */
} QXCLIENTID;

#ifdef __cplusplus
extern "C" {
#endif

/* Registry layout */
/**
 * @brief The registry text of a class identifier: 38 characters,
 *        "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
 * @param classId  the identifier.
 * @param buffer   receives at most @p capacity characters; the terminator only
 *                 if it fits (pass 39 or more for the whole text).
 * @param capacity the buffer's size in characters. There is no size variable
 *                 and no result for a short buffer: the text is cut.
 * @return ::QXINTRFC_OK; ::QXINTRFC_CLSID_TO_TEXT_FAILED when the platform
 *         gives no text (the buffer is not touched); ::QXINTRFC_INVALID_ARGUMENT
 *         for a null buffer with a non-zero capacity.
 */
QXAPI QXINTRFCRESULT WINAPI QXConvertCLSIDToString(REFCLSID classId, char* buffer, DWORD capacity);
/**
 * @brief The component key path of a class identifier, relative to
 *        HKEY_LOCAL_MACHINE, without a final backslash:
 *        `SOFTWARE\Lorvane\Component Installed\{...}`. The registry is
 *        not read: any identifier has a path.
 * @param buffer   receives the path; null asks for its size.
 * @param capacity the buffer's size in characters.
 * @param needed   receives the path length plus one when @p buffer is null
 *                 or too small; left as it was on delivery.
 * @param classId the component's class identifier.
 * @return ::QXINTRFC_OK; ::QXINTRFC_BUFFER_TOO_SMALL (nothing written to the
 *         buffer); ::QXINTRFC_CLSID_TO_TEXT_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForComponent(REFCLSID classId, char* buffer, DWORD capacity, DWORD* needed);

/* Registry primitives */
/**
 * @brief Reads a REG_SZ value.
 * @param root      an open key, normally HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
 * @param subkey    the key's path below @p root.
 * @param valueName the value; null for the key's default value.
 * @param buffer    receives the text, always zero-terminated (a text stored
 *                  without its terminator gets one); null asks for the size.
 * @param capacity  the buffer's size in bytes.
 * @param needed    receives the stored byte count plus one when @p buffer is
 *                  null or too small (may be null); left as it was on delivery.
 * @return ::QXINTRFC_OK (with a null buffer whatever the value's type);
 *         ::QXINTRFC_BUFFER_TOO_SMALL (buffer content undefined);
 *         ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR for a missing key
 *         or value and for a value of another type (its bytes may already be
 *         in the buffer).
 */
QXAPI QXINTRFCRESULT WINAPI QXGetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName, char* buffer, DWORD capacity, DWORD* needed);
/**
 * @brief Writes @p text with its terminator as a REG_SZ value, creating the
 *        key and any missing key on its path. The path is taken as the
 *        platform resolves it, a symbolic link on it included, as it is by
 *        QXAddRegistryKey() and QXDeleteRegistryValueName(); the tree
 *        functions and the library's own writes refuse links.
 * @param valueName the value; null for the key's default value.
 * @param root an open key, normally HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
 * @param subkey the key's path below @p root.
 * @param text the text to store.
 * @return ::QXINTRFC_OK; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR
 *         for any other failure, a null @p text included (then nothing is
 *         created).
 */
QXAPI QXINTRFCRESULT WINAPI QXSetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName, const char* text);
/**
 * @brief Creates a key and any missing key on its path; an existing key is
 *        left as it is.
 * @param root an open key, normally HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
 * @param subkey the key's path below @p root.
 * @return ::QXINTRFC_OK; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR.
 */
QXAPI QXINTRFCRESULT WINAPI QXAddRegistryKey(HKEY root, const char* subkey);
/**
 * @brief Deletes one value of a key.
 * @param valueName the value; null for the key's default value.
 * @param root an open key, normally HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
 * @param subkey the key's path below @p root.
 * @return ::QXINTRFC_OK; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR
 *         (a missing key or value included).
 */
QXAPI QXINTRFCRESULT WINAPI QXDeleteRegistryValueName(HKEY root, const char* subkey, const char* valueName);
/**
 * @brief Deletes a key with everything below it, deepest keys first.
 *
 * The key is the one @p subkey names: each level of the path is opened as
 * itself, and a symbolic link at any level but the last refuses the call.
 * A link as the last level, or anywhere below, is deleted as the link; its
 * target stays. The whole tree is opened and checked before the first key
 * goes, so a tree refused for a link on the path, a key name the 8-bit
 * functions cannot spell (a NUL inside, a character the code page lacks) or
 * a depth of more than 512 levels below the key is left whole. What was
 * deleted before a later failure (a key that another process filled
 * meanwhile, say) stays deleted.
 *
 * @param subkey the key's path below @p root; never empty: the root itself is
 *               not deleted.
 * @param root an open key, normally HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
 * @return ::QXINTRFC_OK; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR,
 *         also for a null or empty @p subkey, a missing key, a link on the
 *         path, a name that cannot be spelt and a tree too deep.
 */
QXAPI QXINTRFCRESULT WINAPI QXDeleteRegistryKey(HKEY root, const char* subkey);
/**
 * @brief Copies a key with everything below it onto another key, merging:
 *        what the destination holds stays unless a copied value or key of the
 *        same name replaces it. The source is not changed.
 *
 * Both keys are the ones their paths name: a symbolic link at any level of
 * either path refuses the copy, as does a source that is a link or a key of
 * the destination that exists as one. Links below the source are left out.
 * The whole source tree, and what exists of the destination's, is checked
 * before anything is written, so a copy refused for a link, a key or value
 * name the 8-bit functions cannot spell, a depth of more than 512 levels
 * below the source or a destination inside the source writes nothing.
 *
 * @param sourceRoot, destinationRoot the open keys the paths are below.
 * @param sourceSubkey, destinationSubkey the two paths (note the order of
 *        the arguments: both roots first).
 * @return ::QXINTRFC_OK; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR
 *         for each refusal above and for a missing source (the destination
 *         key has then been made). A write that fails stops the copy and
 *         leaves what it did.
 */
QXAPI QXINTRFCRESULT WINAPI QXCopyRegistryKey(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey, const char* destinationSubkey);

/* Component registration */
/**
 * @brief Records a component: the same as QXRegisterServerEx() with
 *        @c counted 0 (a plain registration, which takes no lock).
 */
QXAPI QXINTRFCRESULT WINAPI QXRegisterServer(HMODULE module, REFCLSID classId, const char* friendlyName, const char* category, const char* reserved1, const char* reserved2);
/**
 * @brief Records a component in the component registry, normally from the
 *        serving module's own DllRegisterServer.
 *
 * Writes, under HKEY_LOCAL_MACHINE, the component key's default value
 * (@p friendlyName) and "File" (the module's full path, or for a counted
 * registration its bare file name, which loaders look for in the host
 * executable's folder); with a category, the category entry (its default value
 * the friendly name); for a counted registration, "RefCount" one higher (a
 * missing count counts as 0, and so does one of another type or size, or a
 * stored 0). A repeated registration overwrites. A failed write ends the call
 * and leaves the earlier writes in place. Each key is written as its path
 * names it: a symbolic link at any level of the component key's or the
 * category entry's path fails that write.
 *
 * A counted registration reads the count before it writes: it holds a
 * machine-wide lock meanwhile, so that the counted registrations and removals
 * of other processes do not fall in between. A plain registration reads
 * nothing and takes no lock. Where another process keeps the lock from the
 * call (a squatted name, or a holder that does not let go within about a
 * second), the call goes on without it, as it would with no lock at all.
 *
 * @param module       the module serving the component; required.
 * @param classId      the component's class identifier.
 * @param friendlyName the name shown to users; required (a null name makes
 *                     the first write fail).
 * @param category     the category to enter the component in, e.g.
 *                     "CATEGORY_Effect"; null for none, never empty.
 * @param reserved1, reserved2 ignored.
 * @param counted      non-zero: a counted registration, removed only by as
 *                     many QXUnregisterServer() calls.
 * @return ::QXINTRFC_OK; ::QXINTRFC_INVALID_ARGUMENT for a null @p module, a
 *         handle that is no module or a module path of 260 characters or
 *         more, or an empty @p category (nothing written);
 *         ::QXINTRFC_CLSID_TO_TEXT_FAILED; ::QXINTRFC_ACCESS_DENIED or
 *         ::QXINTRFC_REGISTRY_ERROR from a write. Also
 *         ::QXINTRFC_REGISTRY_ERROR for a link on the written key's path, a
 *         category name too long for a key path, and, before anything is
 *         written, for a count that exists but cannot be read or is already
 *         the largest 32-bit number;
 *         ::QXINTRFC_ACCESS_DENIED, before anything is written, for a count
 *         whose read is refused.
 */
QXAPI QXINTRFCRESULT WINAPI QXRegisterServerEx(HMODULE module, REFCLSID classId, const char* friendlyName, const char* category, const char* reserved1, const char* reserved2, LONG counted);
/**
 * @brief Removes a component's registration, or one count of a counted one.
 *
 * With a "RefCount" above one, only the count is lowered. Otherwise (no
 * count, one of another type or size, or a count of one or a stored 0) the
 * record is removed: the category entry's tree (with @p category given) and
 * the component key's are both opened and checked whole, each as its path
 * names it, before either goes, and the call ends if the entry is not there;
 * then the component key is deleted with everything below it (friendly name,
 * "File", property values, object settings under HKEY_LOCAL_MACHINE); then
 * the category entry; then the keys left empty (`Category\<name>`,
 * `Category`) and the registry's root keys if empty. A key is pruned only as
 * itself and only when it holds nothing: a symbolic link is never pruned,
 * nor its target. A removal cut short (a process killed half-way) is
 * completed by running it again. Per-user settings under HKEY_CURRENT_USER
 * are not touched.
 *
 * The count is read before it is written: the call holds the same
 * machine-wide lock as a counted registration, and goes on without it where
 * another process keeps it from the call (see QXRegisterServerEx()).
 *
 * @param category the category to take the component out of; null for none,
 *                 never empty.
 * @param reserved1, reserved2 ignored.
 * @param classId the component's class identifier.
 * @return ::QXINTRFC_OK, also when the component key does not exist;
 *         ::QXINTRFC_INVALID_ARGUMENT for an empty @p category;
 *         ::QXINTRFC_CLSID_TO_TEXT_FAILED; ::QXINTRFC_ACCESS_DENIED when a
 *         read, write or deletion of the count, the category entry or the
 *         component key is refused; ::QXINTRFC_REGISTRY_ERROR for a category
 *         name too long for a key path, a count that exists but cannot be
 *         read (nothing changed), a count that cannot be written, a category
 *         entry that is not there (nothing changed) or cannot be deleted, and
 *         a component key that cannot be deleted for another reason than its
 *         absence; also, with nothing changed, when either tree is refused: a
 *         symbolic link on its path, a key name below it that the 8-bit
 *         functions cannot spell, a depth of more than 512 levels.
 */
QXAPI QXINTRFCRESULT WINAPI QXUnregisterServer(REFCLSID classId, const char* category, const char* reserved1, const char* reserved2);

/* Component discovery */
/**
 * @brief The members of a category, in the registry's enumeration order.
 *
 * Usually called twice: with a null array for the number of members, then
 * with an array of that many elements.
 *
 * @param category     the category name, e.g. "CATEGORY_Effect".
 * @param classIdArray receives the members' class identifiers; null asks
 *                     for their number. Entries whose names are no class
 *                     identifier text are left out of both calls.
 * @param count        with a null array, output: the number of members.
 *                     With an array, input and output: its capacity in
 *                     elements going in, the number filled coming back
 *                     (never more; members beyond the capacity are left out
 *                     without notice, elements beyond the count untouched).
 * @return ::QXINTRFC_OK, also for a category without members (count 0);
 *         ::QXINTRFC_NOT_FOUND when the category is missing or unreadable,
 *         access denied included, for a null or empty @p category or a null
 *         @p count, and when a member vanishes during the call. On failure
 *         @p count keeps its value.
 */
QXAPI QXINTRFCRESULT WINAPI QXEnumComponents(const char* category, CLSID* classIdArray, DWORD* count);
/**
 * @brief A component's friendly name, the default value of its component key.
 * @param buffer   receives the name, zero-terminated; null asks for the size.
 * @param capacity the buffer's size in bytes.
 * @param needed   receives the stored byte count plus one when @p buffer is
 *                 null or too small (for a name written by registration, the
 *                 length plus two); left as it was on delivery.
 * @param classId the component's class identifier.
 * @return ::QXINTRFC_OK (with a null buffer whatever the value's type);
 *         ::QXINTRFC_BUFFER_TOO_SMALL (buffer content undefined);
 *         ::QXINTRFC_ACCESS_DENIED;
 *         ::QXINTRFC_NOT_FOUND for no component key, no default value or one
 *         of another type than REG_SZ; ::QXINTRFC_CLSID_TO_TEXT_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXGetComponentFriendlyName(REFCLSID classId, char* buffer, DWORD capacity, DWORD* needed);

/* Component instantiation */
/**
 * @brief Creates a registered component through its own module, without the
 *        platform's COM class registration.
 *
 * Reads the component's "File" (a full path stands as it is; a relative one,
 * such as the bare file name of a counted registration, is joined to the
 * host executable's folder as it stands, a final dot or trailing spaces
 * included, so the loader reads the name as it always does; the system
 * folder, the current folder and PATH are never searched),
 * loads that module, calls its DllGetClassObject for an
 * IClassFactory and the factory's CreateInstance. On success the module stays
 * loaded until QXFreeUnusedLibraries() finds that its DllCanUnloadNow allows
 * unloading; on failure the load is given back. Not to be called at the same
 * time as itself or QXFreeUnusedLibraries() from another thread.
 *
 * @param classId     the component.
 * @param outer       the controlling IUnknown for aggregation, or null.
 * @param context     ignored: the module is always loaded in-process.
 * @param interfaceId the interface wanted.
 * @param object      receives the interface pointer (null on failure); the
 *                    caller owns the reference. Required.
 * @return ::QXINTRFC_OK; ::QXINTRFC_INVALID_ARGUMENT for a null @p object;
 *         ::QXINTRFC_CLSID_TO_TEXT_FAILED; ::QXINTRFC_ACCESS_DENIED to the
 *         component key or "File"; ::QXINTRFC_NOT_FOUND for no component key,
 *         no, an empty or an unusable "File" (one that leans on the current
 *         drive, such as `\fx.dll` or `C:fx.dll`, or is too long);
 *         ::QXINTRFC_LOAD_LIBRARY_FAILED; ::QXINTRFC_ENTRY_POINT_MISSING;
 *         ::QXINTRFC_GETCLASSOBJ_FAILED; ::QXINTRFC_CREATE_INSTANCE_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, void** object);
/**
 * @brief Gives back the module loads kept by QXCreateInstance() whose module
 *        exports DllCanUnloadNow and answers S_OK; the others stay for a
 *        later call. One load per successful creation, each asked once.
 */
QXAPI void WINAPI QXFreeUnusedLibraries(void);

/* Property values */
/**
 * @brief Writes a property value into the component key (machine-wide),
 *        creating the key if the component was never registered.
 * @param propertyName the value's name; null for the default value (the
 *                     friendly name: avoid).
 * @param valueType    the registry type to write (::tagQXVALUETYPE).
 * @param data, size   the bytes, stored exactly as given; @p data may be null
 *                     only with @p size 0.
 * @param classId the component's class identifier.
 * @return ::QXINTRFC_OK; ::QXINTRFC_CLSID_TO_TEXT_FAILED;
 *         ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR otherwise, also
 *         for null data with a size and for a symbolic link at any level of
 *         the key's path (the key is written only as its path names it).
 */
QXAPI QXINTRFCRESULT WINAPI QXSaveComponentPropertyValue(REFCLSID classId, const char* propertyName, QXVALUETYPE valueType, const void* data, DWORD size);
/**
 * @brief Reads a property value of the component key.
 * @param valueType receives the value's type when the bytes are delivered.
 * @param buffer    receives the bytes; null asks for the size only.
 * @param capacity  the buffer's size in bytes.
 * @param size      receives the stored byte count (nothing added) on success
 *                  and when the buffer is too small.
 * @param classId the component's class identifier.
 * @param propertyName the value's name; null for the default value.
 * @return ::QXINTRFC_OK; ::QXINTRFC_CLSID_TO_TEXT_FAILED;
 *         ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_REGISTRY_ERROR for a missing
 *         key or value and for a buffer that is too small (then @p size holds
 *         the capacity needed and the buffer's content is undefined).
 */
QXAPI QXINTRFCRESULT WINAPI QXRetrieveComponentPropertyValue(REFCLSID classId, const char* propertyName, QXVALUETYPE* valueType, void* buffer, DWORD capacity, DWORD* size);
/**
 * @brief Writes a property value of one object for one client, under
 *        `<component key>\Object\{object}\User Settings\<client name>`.
 * @param objectId  the object (see QXGenerateObjectID()).
 * @param clientId  the client; an empty name is "Default Client".
 * @param perUser   non-zero: under HKEY_CURRENT_USER; zero: HKEY_LOCAL_MACHINE.
 * @param propertyName, valueType, data, size as QXSaveComponentPropertyValue().
 * @param classId the component's class identifier.
 * @return as QXSaveComponentPropertyValue() (a link on the path included);
 *         also ::QXINTRFC_OBJID_TO_TEXT_FAILED, and ::QXINTRFC_REGISTRY_ERROR
 *         for a client name without a terminator or a path too long.
 */
QXAPI QXINTRFCRESULT WINAPI QXSaveObjectPropertyValue(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL perUser, const char* propertyName, QXVALUETYPE valueType, const void* data, DWORD size);
/**
 * @brief Reads a property value of one object: from its default settings
 *        (`...\Default Settings` under HKEY_LOCAL_MACHINE, which the caller's
 *        installation writes) or from one client's settings. There is no
 *        fallback from one to the other.
 * @param perUser         selects the root of a client's settings; ignored
 *                        with @p defaultSettings.
 * @param defaultSettings non-zero: read the default settings; @p clientId is
 *                        then not read.
 * @param propertyName, valueType, buffer, capacity, size as
 *        QXRetrieveComponentPropertyValue().
 * @param classId the component's class identifier.
 * @param objectId the object.
 * @param clientId the client; an empty name is "Default Client".
 * @return as QXRetrieveComponentPropertyValue(); also
 *         ::QXINTRFC_OBJID_TO_TEXT_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXRetrieveObjectPropertyValue(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL perUser, BOOL defaultSettings, const char* propertyName, QXVALUETYPE* valueType, void* buffer, DWORD capacity, DWORD* size);
/**
 * @brief The key path of an object's settings, relative to its root, without
 *        touching the registry: `...\Object\{object}\Default Settings`
 *        or `...\Object\{object}\User Settings\<client name>`. Open it
 *        under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER as the settings live.
 * @param buffer, capacity, needed the size protocol of
 *        QXQueryRegistrySubKeyNameForComponent(): @p needed receives the path
 *        length plus one when @p buffer is null or too small.
 * @param classId the component's class identifier.
 * @param objectId the object.
 * @param clientId the client; an empty name is "Default Client"; not read with @p defaultSettings.
 * @param defaultSettings non-zero: the path of the default settings.
 * @return ::QXINTRFC_OK; ::QXINTRFC_BUFFER_TOO_SMALL;
 *         ::QXINTRFC_CLSID_TO_TEXT_FAILED; ::QXINTRFC_OBJID_TO_TEXT_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForObjectSettings(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL defaultSettings, char* buffer, DWORD capacity, DWORD* needed);

/* Object identifiers */
/**
 * @brief The object identifier of a named object of a component, made on
 *        first use.
 *
 * Looks the name up in the component's "Object ID Map", the machine's
 * (HKEY_LOCAL_MACHINE) and the user's (HKEY_CURRENT_USER). When both hold
 * it with different identifiers, the machine's wins and the user's settings
 * move to it; an identifier only the user holds is promoted to the machine's
 * map. A name found nowhere, or any name with @p newIdentifier, gets a fresh
 * identifier, written to the machine's map or, when that is refused, to the
 * user's. A map entry of any type holding exactly 16 bytes is taken as the
 * identifier; an entry that exists but cannot be read is never overwritten.
 * Every key written or deleted is the one its path names: a symbolic link at
 * any level of a map's path refuses that map's write (a machine's map refused
 * so leaves the identifier in the user's), and a move whose settings lie
 * behind a link copies and deletes nothing, leaving the user's entry.
 *
 * An identifier the machine's map holds (and the user's holds no other one
 * for) is only read, and no lock is taken. A creation, promotion or move
 * holds a machine-wide lock and reads both maps again under it, so two
 * processes asking for one new name get the same identifier. Where another
 * process keeps the lock from the call (a squatted name, or a holder that
 * does not let go within about a second), the call goes on without it, as it
 * would with no lock at all.
 *
 * @param objectName the object's name (letter case is not significant).
 * @param objectId   receives the identifier, written only when the result
 *                   is ::QXINTRFC_OK (a failed call leaves it as it was).
 *                   Required.
 * @param newIdentifier non-zero: a fresh identifier even for a known name;
 *                   settings kept under the old one stay where they are.
 * @param classId the component's class identifier.
 * @return ::QXINTRFC_OK (a failed promotion or move is not reported);
 *         ::QXINTRFC_CLSID_TO_TEXT_FAILED; ::QXINTRFC_REGISTRY_ERROR for a
 *         null @p objectId and when a fresh identifier cannot be made;
 *         ::QXINTRFC_ACCESS_DENIED or ::QXINTRFC_REGISTRY_ERROR when a fresh
 *         identifier cannot be written to either map (a map whose entry
 *         cannot be read is not written: that read's failure is the result).
 */
QXAPI QXINTRFCRESULT WINAPI QXGenerateObjectID(REFCLSID classId, const char* objectName, GUID* objectId, BOOL newIdentifier);
/**
 * @brief The name of an object, found by its identifier in the machine's
 *        object map, then in the user's.
 *
 * The match is a REG_BINARY entry of the identifier's 16 bytes. Only where
 * neither map holds one, an entry of another type holding those 16 bytes (as
 * QXGenerateObjectID() takes them) is the answer, the machine's first.
 * @param buffer   receives the name; null asks for the size.
 * @param capacity the buffer's size in bytes.
 * @param needed   receives the name length plus one when @p buffer is null
 *                 or too small; left as it was on delivery.
 * @param classId the component's class identifier.
 * @param objectId the object identifier to look up.
 * @return ::QXINTRFC_OK; ::QXINTRFC_BUFFER_TOO_SMALL (for a REG_BINARY
 *         match in the machine's map at once, without searching the user's);
 *         ::QXINTRFC_ACCESS_DENIED when a map's search is refused, the
 *         machine's at once; ::QXINTRFC_REGISTRY_ERROR when neither map
 *         holds the identifier; ::QXINTRFC_CLSID_TO_TEXT_FAILED.
 */
QXAPI QXINTRFCRESULT WINAPI QXGetObjectKey(REFCLSID classId, REFGUID objectId, char* buffer, DWORD capacity, DWORD* needed);

/* INI files */
/**
 * @brief Writes a key's value into a section of an INI file, creating the
 *        file and section when missing (a bare file name lives where the
 *        platform puts private profiles, the Windows folder).
 * @param fileName the INI file: a path, or a bare name.
 * @param section the section.
 * @param key the key.
 * @param value the text to store.
 * @return ::QXINTRFC_OK; ::QXINTRFC_INVALID_ARGUMENT, with nothing written,
 *         for a null or empty file name, a null section, key or value, and
 *         for an entry the platform would not give back as written: a line
 *         break (CR or LF) in the section, key or value; a key that holds
 *         "=", or is empty or blank, or that (blanks at its start left out)
 *         begins with ";", or with "[" while the key or value holds "]". A
 *         section may hold "[" and "]". ::QXINTRFC_ACCESS_DENIED;
 *         ::QXINTRFC_INI_FILE_ERROR otherwise, a file name too long for a
 *         path included.
 */
QXAPI QXINTRFCRESULT WINAPI QXSetIniFileStringValueData(const char* fileName, const char* section, const char* key, const char* value);
/**
 * @brief Reads a key's value from a section of an INI file.
 * @param buffer   receives the text, zero-terminated; null asks for the size.
 * @param capacity the buffer's size in bytes.
 * @param needed   receives the text length plus one when @p buffer is null
 *                 or too small; left as it was on delivery.
 * @param fileName the INI file: a path, or a bare name.
 * @param section the section.
 * @param key the key.
 * @return ::QXINTRFC_OK; ::QXINTRFC_BUFFER_TOO_SMALL;
 *         ::QXINTRFC_INVALID_ARGUMENT for a null or empty file name or a null
 *         section or key; ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_INI_FILE_ERROR
 *         when there is nothing to read (no file, section or key, an empty
 *         value: not told apart) and for a value of 16383 characters or more.
 */
QXAPI QXINTRFCRESULT WINAPI QXGetIniFileStringValueData(const char* fileName, const char* section, const char* key, char* buffer, DWORD capacity, DWORD* needed);
/**
 * @brief The names of a section's keys, in the platform's list form: each
 *        name followed by a zero, and one more zero after the last.
 * @param buffer, capacity, needed as QXGetIniFileStringValueData(); the size
 *        counts the whole list with its final zero.
 * @param fileName the INI file: a path, or a bare name.
 * @param section the section.
 * @return as QXGetIniFileStringValueData(); a section without keys gives
 *         ::QXINTRFC_INI_FILE_ERROR.
 */
QXAPI QXINTRFCRESULT WINAPI QXGetIniFileKeyNames(const char* fileName, const char* section, char* buffer, DWORD capacity, DWORD* needed);
/**
 * @brief Removes one key and its value from a section of an INI file. The
 *        section and key are trimmed of blanks first, as a write trims them,
 *        so the names of a write remove what it wrote.
 * @param fileName the INI file: a path, or a bare name.
 * @param section the section.
 * @param key the key to remove.
 * @return as QXSetIniFileStringValueData(), for a section and key without a
 *         value: ::QXINTRFC_INVALID_ARGUMENT for a null or empty file name, a
 *         null section or key, a line break in either, and a key no write
 *         accepts whatever its value.
 */
QXAPI QXINTRFCRESULT WINAPI QXDeleteIniFileKeyName(const char* fileName, const char* section, const char* key);
/**
 * @brief Removes a section with all its keys from an INI file. The section
 *        is trimmed of blanks first, as a write trims it.
 * @param fileName the INI file: a path, or a bare name.
 * @param section the section to remove.
 * @return ::QXINTRFC_OK; ::QXINTRFC_INVALID_ARGUMENT for a null or empty
 *         file name, a null section or one holding a line break;
 *         ::QXINTRFC_ACCESS_DENIED; ::QXINTRFC_INI_FILE_ERROR otherwise.
 */
QXAPI QXINTRFCRESULT WINAPI QXDeleteIniFileSectionName(const char* fileName, const char* section);

/**
 * @brief Self-registration of EffectManager.dll: records the library as a
 *        component (friendly name and "File", no category).
 * @return the registration's ::tagQXINTRFCRESULT unchanged (0 success, 12,
 *         13, 14 ... failure), not an HRESULT: tools that read it as an
 *         HRESULT take the failure codes for success.
 *
 * Declared without dllimport, as the platform declares them, so that a
 * module that includes this header can define its own entry points
 * (EffectModule.h marks them for export).
 */
HRESULT STDAPICALLTYPE DllRegisterServer(void);
/** @brief Removes the library's own registration; results as DllRegisterServer(). */
HRESULT STDAPICALLTYPE DllUnregisterServer(void);

/* Interval timing: non-zero for success */
/**
 * @brief Measures an interval on the performance counter; the caller keeps
 *        the state between the start call and the stop call.
 *
 * Start call (@p start non-zero): fills @p frequency and @p startCount.
 * Stop call (@p start zero): computes the micro-seconds since the start
 * call (truncated; the low 32 bits), stores them in @p elapsed, shows them in
 * a modal message box titled @p caption ("Time taken = N micro-second"), and
 * writes the entry "<YYYYMMDD h:m:s:ms> logText" = "N micro-second" (UTC)
 * into section "QXMeasureTiming" of `C:\QXMeasureTiming.ini`, each only
 * when its argument is not null. A box or entry that cannot be shown or
 * written is ignored.
 *
 * @param start      non-zero for the start call, zero for the stop call.
 * @param frequency, startCount the caller's state, written by the start call
 *                   and read by the stop call. Required.
 * @param elapsed    receives the micro-seconds; may be null.
 * @param caption    the message box title; null for no box.
 * @param logText    the log entry's text; null for no entry.
 * @return non-zero on success; 0 when the machine has no performance counter
 *         (start), the counter cannot be read (stop: nothing is written,
 *         shown or logged), or @p frequency or @p startCount is null.
 */
QXAPI int WINAPI QXMeasureTiming(int start, LARGE_INTEGER* frequency, LARGE_INTEGER* startCount, unsigned long* elapsed, const char* caption, const char* logText);

#ifdef __cplusplus
}
#endif

#endif /* QXSERVICES_H */
