/*
 * The flat service interface of EffectManager.dll: component registry,
 * discovery and instantiation, typed property values, object identifiers,
 * INI files and interval timing.
 *
 * Every function is extern "C", __stdcall, and exported under its plain name.
 */
#ifndef QXSERVICES_H
#define QXSERVICES_H

#include <windows.h>
#include <objbase.h>

#if defined(EFFECTMANAGER_BUILD)
#define QXAPI __declspec(dllexport)
#else
#define QXAPI __declspec(dllimport)
#endif

/* Shared with other modules and with stored data: the values never change. */
typedef enum tagQXINTRFCRESULT {
    QXINTRFC_OK = 0,
    QXINTRFC_LOAD_LIBRARY_FAILED = 1,
    QXINTRFC_ENTRY_POINT_MISSING = 2,
    QXINTRFC_GETCLASSOBJ_FAILED = 3,
    QXINTRFC_CREATE_INSTANCE_FAILED = 4,
    QXINTRFC_NOT_FOUND = 5,
    QXINTRFC_CLSID_TO_TEXT_FAILED = 6,
    QXINTRFC_TEXT_TO_CLSID_FAILED = 7,
    QXINTRFC_OBJID_TO_TEXT_FAILED = 8,
    QXINTRFC_BUFFER_TOO_SMALL = 10,
    QXINTRFC_INVALID_ARGUMENT = 12,
    QXINTRFC_REGISTRY_ERROR = 13,
    QXINTRFC_ACCESS_DENIED = 14,
    QXINTRFC_INI_FILE_ERROR = 15
} QXINTRFCRESULT;

/* The type of a stored value; anything else is written as REG_NONE. */
typedef enum tagQXVALUETYPE {
    QXVALUETYPE_BINARY = 0,
    QXVALUETYPE_DWORD = 1,
    QXVALUETYPE_STRING = 2,
    QXVALUETYPE_OTHER = -1
} QXVALUETYPE;

/* Identity of a client of an object's settings. Only the leading name is read;
   an empty name stands for "Default Client". */
typedef struct tagQXCLIENTID {
    char clientName[256];
} QXCLIENTID;

#ifdef __cplusplus
extern "C" {
#endif

/* Registry layout */
QXAPI QXINTRFCRESULT WINAPI QXConvertCLSIDToString(REFCLSID classId, char* buffer, DWORD capacity);
QXAPI QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForComponent(REFCLSID classId, char* buffer, DWORD capacity, DWORD* needed);

/* Registry primitives */
QXAPI QXINTRFCRESULT WINAPI QXGetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName, char* buffer, DWORD capacity, DWORD* needed);
QXAPI QXINTRFCRESULT WINAPI QXSetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName, const char* text);
QXAPI QXINTRFCRESULT WINAPI QXAddRegistryKey(HKEY root, const char* subkey);
QXAPI QXINTRFCRESULT WINAPI QXDeleteRegistryValueName(HKEY root, const char* subkey, const char* valueName);
QXAPI QXINTRFCRESULT WINAPI QXDeleteRegistryKey(HKEY root, const char* subkey);
QXAPI QXINTRFCRESULT WINAPI QXCopyRegistryKey(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey, const char* destinationSubkey);

/* Component registration */
QXAPI QXINTRFCRESULT WINAPI QXRegisterServer(HMODULE module, REFCLSID classId, const char* friendlyName, const char* category, const char* reserved1, const char* reserved2);
QXAPI QXINTRFCRESULT WINAPI QXRegisterServerEx(HMODULE module, REFCLSID classId, const char* friendlyName, const char* category, const char* reserved1, const char* reserved2, LONG counted);
QXAPI QXINTRFCRESULT WINAPI QXUnregisterServer(REFCLSID classId, const char* category, const char* reserved1, const char* reserved2);

/* Component discovery */
QXAPI QXINTRFCRESULT WINAPI QXEnumComponents(const char* category, CLSID* classIdArray, DWORD* count);
QXAPI QXINTRFCRESULT WINAPI QXGetComponentFriendlyName(REFCLSID classId, char* buffer, DWORD capacity, DWORD* needed);

/* Component instantiation */
QXAPI QXINTRFCRESULT WINAPI QXCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, void** object);
QXAPI void WINAPI QXFreeUnusedLibraries(void);

/* Property values */
QXAPI QXINTRFCRESULT WINAPI QXSaveComponentPropertyValue(REFCLSID classId, const char* propertyName, QXVALUETYPE valueType, const void* data, DWORD size);
QXAPI QXINTRFCRESULT WINAPI QXRetrieveComponentPropertyValue(REFCLSID classId, const char* propertyName, QXVALUETYPE* valueType, void* buffer, DWORD capacity, DWORD* size);
QXAPI QXINTRFCRESULT WINAPI QXSaveObjectPropertyValue(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL perUser, const char* propertyName, QXVALUETYPE valueType, const void* data, DWORD size);
QXAPI QXINTRFCRESULT WINAPI QXRetrieveObjectPropertyValue(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL perUser, BOOL defaultSettings, const char* propertyName, QXVALUETYPE* valueType, void* buffer, DWORD capacity, DWORD* size);
QXAPI QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForObjectSettings(REFCLSID classId, REFGUID objectId, const QXCLIENTID& clientId, BOOL defaultSettings, char* buffer, DWORD capacity, DWORD* needed);

/* Object identifiers */
/* *objectId is written only when the result is QXINTRFC_OK; a failed call leaves it as it was. */
QXAPI QXINTRFCRESULT WINAPI QXGenerateObjectID(REFCLSID classId, const char* objectName, GUID* objectId, BOOL newIdentifier);
QXAPI QXINTRFCRESULT WINAPI QXGetObjectKey(REFCLSID classId, REFGUID objectId, char* buffer, DWORD capacity, DWORD* needed);

/* INI files */
QXAPI QXINTRFCRESULT WINAPI QXSetIniFileStringValueData(const char* fileName, const char* section, const char* key, const char* value);
QXAPI QXINTRFCRESULT WINAPI QXGetIniFileStringValueData(const char* fileName, const char* section, const char* key, char* buffer, DWORD capacity, DWORD* needed);
QXAPI QXINTRFCRESULT WINAPI QXGetIniFileKeyNames(const char* fileName, const char* section, char* buffer, DWORD capacity, DWORD* needed);
QXAPI QXINTRFCRESULT WINAPI QXDeleteIniFileKeyName(const char* fileName, const char* section, const char* key);
QXAPI QXINTRFCRESULT WINAPI QXDeleteIniFileSectionName(const char* fileName, const char* section);

/* Self-registration of EffectManager.dll: the registration's QXINTRFCRESULT,
   unchanged (0 success, 12, 13, 14 ... failure), not an HRESULT. Declared
   without dllimport, as the platform declares them, so that a module that
   includes this header can define its own entry points. */
HRESULT STDAPICALLTYPE DllRegisterServer(void);
HRESULT STDAPICALLTYPE DllUnregisterServer(void);

/* Interval timing: non-zero for success */
QXAPI int WINAPI QXMeasureTiming(int start, LARGE_INTEGER* frequency, LARGE_INTEGER* startCount, unsigned long* elapsed, const char* caption, const char* logText);

#ifdef __cplusplus
}
#endif

#endif /* QXSERVICES_H */
