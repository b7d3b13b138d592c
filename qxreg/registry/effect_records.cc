#include "qxreg/registry/effect_records.h"

#include "common/registry_layout.h"
#include "common/unique_handle.h"

#include <vector>

namespace qxreg {
namespace {

// The effect manager's query reads the friendly name into 256 bytes.
constexpr DWORD kNameCapacity = 256;

// A REG_SZ value as QXGetRegistryStringValueData reads it: the text up to
// its first terminator, which a stored text may lack.
TextRead ReadText(HKEY key, const char* name) {
    std::vector<char> buffer(qx::kEffectValueCapacity + 1);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size() - 1), type = REG_NONE;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size + 1);
            continue;
        }
        if (rc == ERROR_ACCESS_DENIED) return TextRead{QXINTRFC_ACCESS_DENIED, {}};
        if (rc != ERROR_SUCCESS || type != REG_SZ) return TextRead{QXINTRFC_REGISTRY_ERROR, {}};
        buffer[size] = '\0';
        return TextRead{QXINTRFC_OK, buffer.data()};
    }
}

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
            const TextRead name = ReadText(key.get(), nullptr);
            // Too long for the query's buffer: listed with no name, as the effect manager lists it.
            if (name.ok() && name.text.size() < kNameCapacity) effect.name = name.text;
            effect.record = {ReadText(key.get(), qx::kClassNameValue), ReadText(key.get(), qx::kFileValue)};
        }
        out.effects.push_back(std::move(effect));
    }
    return out;
}

}  // namespace qxreg
