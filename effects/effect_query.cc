// The answer to an effect query: every member of the effect category with its
// friendly name, in the order discovery delivers them.
#include "CEffectManager.h"
#include "QXServices.h"
#include "common/registry_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ambrel {
namespace {

using qx::kEffectCategory;

// An effect whose name cannot be read (no key, no default value, denied, too
// long for the buffer) is still listed, with an empty name.
void ReadFriendlyName(const CLSID& classId, char (&name)[256]) {
    DWORD needed = 0;
    if (QXGetComponentFriendlyName(classId, name, sizeof name, &needed) != QXINTRFC_OK ||
        !std::memchr(name, '\0', sizeof name))
        name[0] = '\0';
}

}  // namespace

CMessage* CEffectManager::EffectQueryMessageHandler(EffectQueryMessage* /*message*/) {
    DWORD count = 0;
    if (QXEnumComponents(kEffectCategory, nullptr, &count) != QXINTRFC_OK) return nullptr;

    // Never a null array, which would ask for the count again.
    std::vector<CLSID> classIds(std::max<DWORD>(count, 1));
    DWORD filled = count;
    if (QXEnumComponents(kEffectCategory, classIds.data(), &filled) != QXINTRFC_OK) return nullptr;
    filled = std::min(filled, count);

    std::unique_ptr<CBaseObject> object(CreateObject("EffectQueryMessage"));
    auto* reply = dynamic_cast<EffectQueryMessage*>(object.get());
    if (!reply) return nullptr;

    for (DWORD i = 0; i < filled; ++i) {
        char name[256];
        ReadFriendlyName(classIds[i], name);
        reply->AddEffect(name, classIds[i]);
    }
    object.release();
    return reply;
}

}  // namespace ambrel
