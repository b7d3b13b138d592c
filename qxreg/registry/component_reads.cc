#include "qxreg/registry/component_reads.h"

namespace qxreg {
namespace {

// Another process may lengthen the value between the size query and the
// read; a few rounds settle that.
constexpr int kReadRounds = 4;

template <typename Read>
TextRead ReadSized(Read read) {
    TextRead out;
    DWORD needed = 0;
    out.result = read(nullptr, 0, &needed);
    for (int round = 0; round < kReadRounds && out.result == QXINTRFC_OK; ++round) {
        std::vector<char> buffer(needed + 1, '\0');
        out.result = read(buffer.data(), needed, &needed);
        if (out.result == QXINTRFC_BUFFER_TOO_SMALL) {
            out.result = QXINTRFC_OK;
            continue;
        }
        if (out.result == QXINTRFC_OK) out.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return out;
    }
    return out;
}

}  // namespace

std::string QueryComponentKeyPath(const CLSID& classId) {
    char path[qx::kKeyPathCapacity];
    DWORD needed = 0;
    if (QXQueryRegistrySubKeyNameForComponent(classId, path, sizeof path, &needed) != QXINTRFC_OK) return {};
    return path;
}

TextRead ReadComponentText(const CLSID& classId, const char* valueName) {
    std::string path = QueryComponentKeyPath(classId);
    if (path.empty()) return TextRead{QXINTRFC_CLSID_TO_TEXT_FAILED, {}};
    return ReadSized([&](char* buffer, DWORD capacity, DWORD* needed) {
        return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, path.c_str(), valueName, buffer, capacity, needed);
    });
}

TextRead ReadFriendlyName(const CLSID& classId) {
    return ReadSized([&](char* buffer, DWORD capacity, DWORD* needed) {
        return QXGetComponentFriendlyName(classId, buffer, capacity, needed);
    });
}

PropertyRead ReadComponentProperty(const CLSID& classId, const char* name) {
    PropertyRead out;
    for (int round = 0; round < kReadRounds; ++round) {
        DWORD size = 0;
        out.result = QXRetrieveComponentPropertyValue(classId, name, &out.type, nullptr, 0, &size);
        if (out.result != QXINTRFC_OK) return out;
        // Never a null buffer here, even for an empty value: that would ask for the size again.
        std::vector<BYTE> buffer(size + 1);
        DWORD got = 0;
        out.result = QXRetrieveComponentPropertyValue(classId, name, &out.type, buffer.data(), size, &got);
        // A too-small buffer reads as a registry error with the size it needs.
        if (out.result == QXINTRFC_REGISTRY_ERROR && got > size) continue;
        if (out.result == QXINTRFC_OK) out.data.assign(buffer.begin(), buffer.begin() + got);
        return out;
    }
    return out;
}

CategoryMembers EnumCategory(const std::string& category) {
    CategoryMembers out;
    DWORD count = 0;
    out.result = QXEnumComponents(category.c_str(), nullptr, &count);
    if (out.result != QXINTRFC_OK) return out;
    out.members.resize(count);
    if (count == 0) return out;
    out.result = QXEnumComponents(category.c_str(), out.members.data(), &count);
    out.members.resize(out.result == QXINTRFC_OK ? count : 0);
    return out;
}

}  // namespace qxreg
