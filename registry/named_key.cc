#include "registry/named_key.h"

namespace qx {
namespace {

// One level below `parent`, opened or made as itself; `existed` tells which.
LONG OpenLevel(HKEY parent, const std::string& name, REGSAM access, bool create, UniqueHKey& key, bool& existed) {
    existed = true;
    if (!create) return RegOpenKeyExA(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, key.put());
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG rc = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                              access, nullptr, key.put(), &disposition);
    existed = disposition != REG_CREATED_NEW_KEY;
    return rc;
}

LONG Walk(HKEY root, const char* path, REGSAM access, bool create, UniqueHKey& out, LastLevel last) {
    out.reset();
    const std::vector<std::string> levels = PathLevels(path);
    if (levels.empty())
        return create ? RegCreateKeyExA(root, "", 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out.put(),
                                        nullptr)
                      : RegOpenKeyExA(root, "", 0, access, out.put());
    UniqueHKey current;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const bool isLast = i + 1 == levels.size();
        UniqueHKey next;
        bool existed = true;
        LONG rc = OpenLevel(current ? current.get() : root, levels[i],
                            isLast ? access | KEY_QUERY_VALUE : KEY_QUERY_VALUE, create, next, existed);
        if (rc != ERROR_SUCCESS) return rc;
        // A key made just now is none; the last level may be wanted as the link.
        if (existed && !(isLast && last == LastLevel::kLinkItself)) {
            bool link = false;
            rc = IsLinkKey(next.get(), link);
            if (rc != ERROR_SUCCESS) return rc;
            if (link) return kLinkOnPath;
        }
        current = std::move(next);
    }
    out = std::move(current);
    return ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> PathLevels(const char* path) {
    std::vector<std::string> levels;
    std::string level;
    for (const char* p = path ? path : "";; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!level.empty()) levels.push_back(level);
            level.clear();
            if (*p == '\0') break;
        } else {
            level += *p;
        }
    }
    return levels;
}

LONG IsLinkKey(HKEY key, bool& link) {
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    link = rc == ERROR_SUCCESS && type == REG_LINK;
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG OpenNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key, LastLevel last) {
    return Walk(root, path, access, false, key, last);
}

LONG CreateNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key) {
    return Walk(root, path, access, true, key, LastLevel::kKey);
}

}  // namespace qx
