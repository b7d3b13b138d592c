#include "qxreg/registry/effect_records.h"

#include "qxreg/registry/component_record.h"

#include "common/registry_layout.h"
#include "common/unique_handle.h"

#include <vector>

namespace qxreg {
namespace {

// The effect manager's query reads the friendly name into 256 bytes.
constexpr DWORD kNameCapacity = 256;

}  // namespace

EffectRecords ReadEffectRecords() {
    EffectRecords out;
    CategoryMembers members = EnumCategory(qx::kEffectCategory);
    out.result = members.result;
    out.effects.reserve(members.members.size());
    for (const CLSID& classId : members.members) {
        EffectRecord effect{classId, std::string(), {}};
        qx::UniqueHKey key;
        const std::string path = QueryComponentKeyPath(classId);
        if (path.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
            effect.record = {TextRead{QXINTRFC_REGISTRY_ERROR, {}}, TextRead{QXINTRFC_REGISTRY_ERROR, {}}};
        } else {
            const TextRead name = ReadKeyText(key.get(), nullptr);
            // Too long for the query's buffer: listed with no name, as the effect manager lists it.
            if (name.ok() && name.text.size() < kNameCapacity) effect.name = name.text;
            effect.record = {ReadKeyText(key.get(), qx::kClassNameValue), ReadKeyText(key.get(), qx::kFileValue)};
        }
        out.effects.push_back(std::move(effect));
    }
    return out;
}

}  // namespace qxreg
