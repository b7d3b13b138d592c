/*
 * Composes key paths by extension: the client and default settings paths grow from the object
 * path, which grows from the component path, while the object map sits directly under the
 * component. Each function builds and returns its own KeyPath, so no state is shared between
 * calls.
 */
#include "settings/settings_paths.h"

#include <cstring>

namespace qx {

// The result points into the caller's record or at a constant, so it must not outlive the record.
const char* ClientNameOf(const QXCLIENTID& client) {
    // Never read past the record's array, even when its name is unterminated.
    if (!std::memchr(client.clientName, '\0', sizeof client.clientName)) return nullptr;
    // An empty name passes the check above, its terminator being found at index 0.
    return client.clientName[0] ? client.clientName : kDefaultClient;
}

// Every failure of MakeClassIdText collapses into the one object code, so its own result is lost
// to the caller.
QXINTRFCRESULT MakeObjectIdText(REFGUID objectId, ClassIdText& out) {
    return MakeClassIdText(objectId, out) == QXINTRFC_OK ? QXINTRFC_OK : QXINTRFC_OBJID_TO_TEXT_FAILED;
}

KeyPath ObjectKeyPath(const ClassIdText& component, const ClassIdText& object) {
    KeyPath path = ComponentKeyPath(component);
    path.Append("\\").Append(kObjectKey).Append("\\").Append(object.text);
    return path;
}

KeyPath ClientSettingsPath(const ClassIdText& component, const ClassIdText& object, const QXCLIENTID& client) {
    KeyPath path = ObjectKeyPath(component, object);
    path.Append("\\").Append(kUserSettingsKey).Append("\\").Append(ClientNameOf(client));
    return path;
}

KeyPath DefaultSettingsPath(const ClassIdText& component, const ClassIdText& object) {
    KeyPath path = ObjectKeyPath(component, object);
    path.Append("\\").Append(kDefaultSettingsKey);
    return path;
}

KeyPath ObjectMapPath(const ClassIdText& component) {
    KeyPath path = ComponentKeyPath(component);
    path.Append("\\").Append(kObjectMapKey);
    return path;
}

}  // namespace qx
