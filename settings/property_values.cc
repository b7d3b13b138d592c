// Typed property values of components and of their objects, kept in the
// component registry per client, machine-wide or per user.
#include "common/caller_buffer.h"
#include "registry/registry_workers.h"
#include "settings/settings_paths.h"
#include "settings/settings_results.h"

using namespace qx;

namespace {

// The identifier texts every object function starts from.
struct ObjectTexts {
    ClassIdText component;
    ClassIdText object;
};

// The class is converted first and its failure returned at once, so the result tells which of the
// two identifiers had no text; texts.object is left unfilled in that case.
QXINTRFCRESULT MakeObjectTexts(REFCLSID classId, REFGUID objectId, ObjectTexts& texts) {
    QXINTRFCRESULT result = MakeClassIdText(classId, texts.component);
    if (result != QXINTRFC_OK) return result;
    return MakeObjectIdText(objectId, texts.object);
}

// Any nonzero BOOL means the user's root.
HKEY RootFor(BOOL perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// Bytes promised but not given would be read from nowhere.
bool MissingData(const void* data, DWORD size) { return !data && size != 0; }

}  // namespace

// Saves under the machine's root whatever the caller wants, as there is no perUser argument here.
// The class text and the data check come first, and the write is reached only when both have
// passed.
extern "C" QXINTRFCRESULT WINAPI QXSaveComponentPropertyValue(REFCLSID classId, const char* propertyName,
                                                               QXVALUETYPE valueType, const void* data, DWORD size) {
    ClassIdText component;
    QXINTRFCRESULT result = MakeClassIdText(classId, component);
    if (result != QXINTRFC_OK) return result;
    // A null pointer passes with size 0 and stores an empty value; with size 8 it stops here,
    // before the write could create the component's key.
    if (MissingData(data, size)) return kPropertyResults(ERROR_INVALID_PARAMETER);
    KeyPath path = ComponentKeyPath(component);
    // The worker's Windows error becomes an interface result here: ERROR_ACCESS_DENIED, for one,
    // turns into QXINTRFC_ACCESS_DENIED.
    return kPropertyResults(WriteRegistryValue(HKEY_LOCAL_MACHINE, path.c_str(), propertyName, valueType, data, size));
}

// The caller's pointers go straight to ReadRegistryValue, which sets the size and buffer rules. A
// buffer that is too small comes back as QXINTRFC_REGISTRY_ERROR, since kPropertyResults has no
// separate result for ERROR_MORE_DATA.
extern "C" QXINTRFCRESULT WINAPI QXRetrieveComponentPropertyValue(REFCLSID classId, const char* propertyName,
                                                                   QXVALUETYPE* valueType, void* buffer,
                                                                   DWORD capacity, DWORD* size) {
    ClassIdText component;
    QXINTRFCRESULT result = MakeClassIdText(classId, component);
    if (result != QXINTRFC_OK) return result;
    KeyPath path = ComponentKeyPath(component);
    return kPropertyResults(
        ReadRegistryValue(HKEY_LOCAL_MACHINE, path.c_str(), propertyName, valueType, buffer, capacity, size));
}

// The same settings path serves both roots, and perUser picks the one it is opened under, so a
// machine save and a user save of one name are two separate values.
extern "C" QXINTRFCRESULT WINAPI QXSaveObjectPropertyValue(REFCLSID classId, REFGUID objectId,
                                                            const QXCLIENTID& clientId, BOOL perUser,
                                                            const char* propertyName, QXVALUETYPE valueType,
                                                            const void* data, DWORD size) {
    ObjectTexts texts;
    QXINTRFCRESULT result = MakeObjectTexts(classId, objectId, texts);
    if (result != QXINTRFC_OK) return result;
    KeyPath path = ClientSettingsPath(texts.component, texts.object, clientId);
    // A client name with no terminator inside its record gives a path that is not ok(). It is
    // refused before path.c_str() is used, so no key is made for it.
    if (!path.ok() || MissingData(data, size)) return kPropertyResults(ERROR_INVALID_PARAMETER);
    return kPropertyResults(WriteRegistryValue(RootFor(perUser), path.c_str(), propertyName, valueType, data, size));
}

// Root and path are chosen up front and read once. A value missing there is an error, with no
// second look in the other root or in the default settings.
extern "C" QXINTRFCRESULT WINAPI QXRetrieveObjectPropertyValue(REFCLSID classId, REFGUID objectId,
                                                                const QXCLIENTID& clientId, BOOL perUser,
                                                                BOOL defaultSettings, const char* propertyName,
                                                                QXVALUETYPE* valueType, void* buffer, DWORD capacity,
                                                                DWORD* size) {
    ObjectTexts texts;
    QXINTRFCRESULT result = MakeObjectTexts(classId, objectId, texts);
    if (result != QXINTRFC_OK) return result;
    // Default settings are the machine's alone; the client is not read for them.
    HKEY root = defaultSettings ? HKEY_LOCAL_MACHINE : RootFor(perUser);
    KeyPath path = defaultSettings ? DefaultSettingsPath(texts.component, texts.object)
                                   : ClientSettingsPath(texts.component, texts.object, clientId);
    if (!path.ok()) return kPropertyResults(ERROR_INVALID_PARAMETER);
    return kPropertyResults(ReadRegistryValue(root, path.c_str(), propertyName, valueType, buffer, capacity, size));
}

// Gives the path alone, without a root and without opening the registry, so the key it names need
// not exist.
extern "C" QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForObjectSettings(REFCLSID classId, REFGUID objectId,
                                                                             const QXCLIENTID& clientId,
                                                                             BOOL defaultSettings, char* buffer,
                                                                             DWORD capacity, DWORD* needed) {
    ObjectTexts texts;
    QXINTRFCRESULT result = MakeObjectTexts(classId, objectId, texts);
    if (result != QXINTRFC_OK) return result;
    KeyPath path = defaultSettings ? DefaultSettingsPath(texts.component, texts.object)
                                   : ClientSettingsPath(texts.component, texts.object, clientId);
    if (!path.ok()) return kPropertyResults(ERROR_INVALID_PARAMETER);
    // The length passed counts the terminator. DeliverText already returns an interface result, so
    // nothing is translated, and a small buffer gives QXINTRFC_BUFFER_TOO_SMALL here, unlike the
    // property reads.
    return DeliverText(path.c_str(), static_cast<DWORD>(path.length() + 1), buffer, capacity, needed);
}
