#include "qxreg/registry/component_reads.h"

#include "common/unique_handle.h"
#include "qxreg/output/text_encoding.h"

#include <cwchar>

namespace qxreg {
namespace {

// Another process may lengthen the value between the size query and the
// read; a few rounds settle that.
constexpr int kReadRounds = 4;

// Most texts fit this; a longer one costs a second read, never a size
// query before every read.
constexpr DWORD kFirstCapacity = 256;

template <typename Read>
TextRead ReadSized(Read read) {
    TextRead out;
    DWORD capacity = kFirstCapacity;
    for (int round = 0; round < kReadRounds; ++round) {
        std::vector<char> buffer(capacity + 1, '\0');
        DWORD needed = 0;
        out.result = read(buffer.data(), capacity, &needed);
        if (out.result == QXINTRFC_BUFFER_TOO_SMALL && needed > capacity) {
            capacity = needed;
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

LONG ReadKeyTextUtf8(HKEY key, const wchar_t* valueName, std::string& utf8) {
    std::vector<wchar_t> buffer(kFirstCapacity + 1);
    for (int round = 0; round < kReadRounds; ++round) {
        DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t)), type = REG_NONE;
        LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        if (type != REG_SZ) return ERROR_BADDB;
        // Zero-terminated here: a stored text may lack its terminator.
        buffer[size / sizeof(wchar_t)] = L'\0';
        utf8 = Utf8FromWide(std::wstring(buffer.data(), std::wcslen(buffer.data())));
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

namespace {

// A REG_SZ value of the component key, as ReadKeyTextUtf8 reads it;
// `failed` turns an error into the result the matching library call gives.
template <typename Failed>
TextRead ReadTextUtf8(const CLSID& classId, const wchar_t* valueName, Failed failed) {
    const std::string path = QueryComponentKeyPath(classId);
    if (path.empty()) return TextRead{QXINTRFC_CLSID_TO_TEXT_FAILED, {}};
    qx::UniqueHKey key;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) return failed(rc);
    TextRead out{QXINTRFC_OK, {}};
    rc = ReadKeyTextUtf8(key.get(), valueName, out.text);
    return rc == ERROR_SUCCESS ? out : failed(rc);
}

}  // namespace

TextRead ReadFriendlyNameUtf8(const CLSID& classId) {
    // The library's translation of a failed friendly-name read.
    return ReadTextUtf8(classId, nullptr, [](LONG rc) {
        return TextRead{rc == ERROR_ACCESS_DENIED ? QXINTRFC_ACCESS_DENIED : QXINTRFC_NOT_FOUND, {}};
    });
}

TextRead ReadComponentTextUtf8(const CLSID& classId, const char* valueName) {
    // Value names the tool asks for are ASCII.
    const std::wstring name = WideFromUtf8(valueName);
    // The library's translation of a failed text read.
    return ReadTextUtf8(classId, name.c_str(), [](LONG rc) {
        return TextRead{rc == ERROR_ACCESS_DENIED ? QXINTRFC_ACCESS_DENIED
                        : rc == ERROR_MORE_DATA   ? QXINTRFC_BUFFER_TOO_SMALL
                                                  : QXINTRFC_REGISTRY_ERROR,
                        {}};
    });
}

PropertyRead ReadComponentProperty(const CLSID& classId, const char* name) {
    PropertyRead out;
    DWORD capacity = kFirstCapacity;
    for (int round = 0; round < kReadRounds; ++round) {
        std::vector<BYTE> buffer(capacity + 1);
        DWORD got = 0;
        out.result = QXRetrieveComponentPropertyValue(classId, name, &out.type, buffer.data(), capacity, &got);
        // A too-small buffer reads as a registry error with the size it needs.
        if (out.result == QXINTRFC_REGISTRY_ERROR && got > capacity) {
            capacity = got;
            continue;
        }
        if (out.result == QXINTRFC_OK) out.data.assign(buffer.begin(), buffer.begin() + got);
        return out;
    }
    return out;
}

CategoryMembers EnumCategory(const std::string& category) {
    CategoryMembers out;
    // Room for every entry the category key holds now (and one more, to see
    // it grew), so one pass fills it; a count pass only when it did grow.
    DWORD capacity = 1;
    {
        qx::UniqueHKey key;
        DWORD entries = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(qx::kCategoryRoot) + "\\" + category).c_str(), 0,
                          KEY_READ, key.put()) == ERROR_SUCCESS &&
            RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &entries, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            capacity = entries + 1;
    }
    for (int round = 0; round < kReadRounds; ++round) {
        out.members.resize(capacity);
        DWORD count = capacity;
        out.result = QXEnumComponents(category.c_str(), out.members.data(), &count);
        if (out.result != QXINTRFC_OK) {
            out.members.clear();
            return out;
        }
        if (count < capacity) {
            out.members.resize(count);
            return out;
        }
        count = 0;
        out.result = QXEnumComponents(category.c_str(), nullptr, &count);
        if (out.result != QXINTRFC_OK) {
            out.members.clear();
            return out;
        }
        capacity = count + 1;
    }
    out.members.resize(capacity - 1);
    return out;
}

}  // namespace qxreg
