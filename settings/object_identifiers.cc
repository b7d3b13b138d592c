// Object identifiers by name, kept in each component's object map for the
// machine and for the user, with the machine's map as the one that wins.
#include "common/caller_buffer.h"
#include "common/unique_handle.h"
#include "registry/machine_lock.h"
#include "registry/named_key.h"
#include "registry/registry_workers.h"
#include "settings/object_name_search.h"
#include "settings/settings_paths.h"
#include "settings/settings_results.h"
#include "support/lazy_import.h"

#include <optional>
#include <string>

using namespace qx;

namespace {

// 0 and the identifier for a 16-byte value. A value of another size is no
// identifier (ERROR_INVALID_DATA), so a new one may replace it instead of one
// being handed out in part. Sixteen bytes of another type than binary (a peer
// may store them so) are the identifier still: replacing them would orphan
// the settings kept under it.
LONG ReadMapEntry(HKEY root, const char* mapPath, const char* objectName, GUID& id) {
    GUID value;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    DWORD size = 0;
    LONG rc = ReadRegistryValue(root, mapPath, objectName, &type, &value, sizeof value, &size);
    // More data with the stored size is a larger value; without it the read failed.
    if (rc == ERROR_MORE_DATA) return size > sizeof value ? ERROR_INVALID_DATA : rc;
    if (rc != ERROR_SUCCESS) return rc;
    if (size != sizeof value) return ERROR_INVALID_DATA;
    id = value;
    return ERROR_SUCCESS;
}

// An entry whose read failed for any other reason than its absence may hold an
// identifier still in use: it is never overwritten.
bool MayWriteEntry(LONG readResult) {
    return readResult == ERROR_SUCCESS || readResult == ERROR_FILE_NOT_FOUND || readResult == ERROR_INVALID_DATA;
}

LONG WriteMapEntry(HKEY root, const char* mapPath, const char* objectName, const GUID& id) {
    return WriteRegistryValue(root, mapPath, objectName, QXVALUETYPE_BINARY, &id, sizeof id);
}

// The user's settings of `from` merge into those of `to`; the user's entry and
// the old settings go only once the copy has succeeded, so nothing is lost.
// With no settings under `from` there is nothing to move, and the move is done:
// the user's entry goes.
void MoveUserSettings(const ClassIdText& component, const char* mapPath, const char* objectName, const GUID& from,
                      const GUID& to) {
    ClassIdText fromText, toText;
    if (MakeObjectIdText(from, fromText) != QXINTRFC_OK || MakeObjectIdText(to, toText) != QXINTRFC_OK) return;
    KeyPath source = ObjectKeyPath(component, fromText);
    KeyPath destination = ObjectKeyPath(component, toText);
    // The settings as their path names them: through a link the user planted
    // they would be another tree, perhaps the machine's.
    UniqueHKey settings;
    const LONG opened = OpenNamedKey(HKEY_CURRENT_USER, source.c_str(), KEY_READ, settings);
    settings.reset();
    if (opened == ERROR_FILE_NOT_FOUND) {
        // Tidying only: there are no settings to move.
        static_cast<void>(DeleteRegistryValue(HKEY_CURRENT_USER, mapPath, objectName));
        return;
    }
    if (CopyRegistryKeyTree(HKEY_CURRENT_USER, HKEY_CURRENT_USER, source.c_str(), destination.c_str()) !=
        ERROR_SUCCESS)
        return;
    // Tidying only: the settings are in place under the machine's identifier.
    static_cast<void>(DeleteRegistryValue(HKEY_CURRENT_USER, mapPath, objectName));
    static_cast<void>(DeleteRegistryKeyTree(HKEY_CURRENT_USER, source.c_str()));
}

}  // namespace

extern "C" QXINTRFCRESULT WINAPI QXGenerateObjectID(REFCLSID classId, const char* objectName, GUID* objectId,
                                                     BOOL newIdentifier) {
    ClassIdText component;
    QXINTRFCRESULT result = MakeClassIdText(classId, component);
    if (result != QXINTRFC_OK) return result;
    if (!objectId) return kObjectIdResults(ERROR_INVALID_PARAMETER);
    KeyPath map = ObjectMapPath(component);

    GUID machineId, userId;
    LONG machine, user;
    auto readMaps = [&] {
        machine = ReadMapEntry(HKEY_LOCAL_MACHINE, map.c_str(), objectName, machineId);
        user = ReadMapEntry(HKEY_CURRENT_USER, map.c_str(), objectName, userId);
    };
    readMaps();
    // The machine's identifier, with no other one for the user, is only read.
    if (machine == ERROR_SUCCESS && !newIdentifier && (user != ERROR_SUCCESS || IsEqualGUID(machineId, userId))) {
        *objectId = machineId;
        return QXINTRFC_OK;
    }
    // Two processes asking for the same new name must get the same identifier,
    // and a move must not interleave with another: the maps are read again
    // under the lock.
    lazy::BindCoCreateGuid();
    MachineLock lock(kObjectIdentifierLockName);
    readMaps();

    GUID id = GUID_NULL;
    if (machine == ERROR_SUCCESS) {
        id = machineId;
        if (user == ERROR_SUCCESS && !IsEqualGUID(machineId, userId))
            MoveUserSettings(component, map.c_str(), objectName, userId, machineId);
    } else if (user == ERROR_SUCCESS) {
        // Promote the user's identifier as soon as the machine's map can take it.
        id = userId;
        if (MayWriteEntry(machine) &&
            WriteMapEntry(HKEY_LOCAL_MACHINE, map.c_str(), objectName, id) == ERROR_SUCCESS)
            // Tidying only: the machine's map now holds the identifier.
            static_cast<void>(DeleteRegistryValue(HKEY_CURRENT_USER, map.c_str(), objectName));
    }
    if ((machine == ERROR_SUCCESS || user == ERROR_SUCCESS) && !newIdentifier) {
        *objectId = id;
        return QXINTRFC_OK;
    }

    GUID fresh;
    if (FAILED(lazy::CoCreateGuid(&fresh))) return QXINTRFC_REGISTRY_ERROR;
    LONG rc = MayWriteEntry(machine) ? WriteMapEntry(HKEY_LOCAL_MACHINE, map.c_str(), objectName, fresh) : machine;
    if (rc != ERROR_SUCCESS && MayWriteEntry(user))
        rc = WriteMapEntry(HKEY_CURRENT_USER, map.c_str(), objectName, fresh);
    if (rc == ERROR_SUCCESS) *objectId = fresh;
    return kObjectIdResults(rc);
}

extern "C" QXINTRFCRESULT WINAPI QXGetObjectKey(REFCLSID classId, REFGUID objectId, char* buffer, DWORD capacity,
                                                 DWORD* needed) {
    ClassIdText component;
    QXINTRFCRESULT result = MakeClassIdText(classId, component);
    if (result != QXINTRFC_OK) return result;
    KeyPath map = ObjectMapPath(component);

    // A REG_BINARY entry in either map is the answer; 16 bytes of another
    // type (a peer may store them so) only where neither map holds one.
    std::optional<std::string> machineOther, userOther;
    result = kObjectKeyResults(FindObjectName(HKEY_LOCAL_MACHINE, map.c_str(), buffer, capacity, needed,
                                              &objectId, sizeof objectId, &machineOther));
    // Found, too small or denied is the answer; anything else asks the user's map.
    if (result != QXINTRFC_REGISTRY_ERROR) return result;
    result = kObjectKeyResults(FindObjectName(HKEY_CURRENT_USER, map.c_str(), buffer, capacity, needed,
                                              &objectId, sizeof objectId, &userOther));
    if (result != QXINTRFC_REGISTRY_ERROR) return result;
    const std::optional<std::string>& other = machineOther ? machineOther : userOther;
    if (!other) return result;
    return kObjectKeyResults(
        DeliverTextBytes(other->c_str(), static_cast<DWORD>(other->size() + 1), buffer, capacity, needed));
}
