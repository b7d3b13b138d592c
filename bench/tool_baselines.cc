#include "bench/tool_baselines.h"

#include "bench/effect_query_baseline.h"
#include "common/unique_handle.h"

#include <EffectHost.h>

#include <map>
#include <vector>

namespace bench {
namespace {

constexpr char kVendor[] = "SOFTWARE\\Lorvane";
constexpr char kComponentRoot[] = "SOFTWARE\\Lorvane\\Component Installed";
constexpr char kCategoryRoot[] = "SOFTWARE\\Lorvane\\Component Installed\\Category";

std::vector<std::string> Subkeys(HKEY key) {
    std::vector<std::string> names;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    return Subkeys(key.get());
}

// A text value read at once into a buffer of the size texts usually have.
bool Text(HKEY key, const char* name, std::string& text) {
    char buffer[1024];
    DWORD size = sizeof buffer - 1, type = REG_NONE;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    buffer[size] = '\0';
    text = buffer;
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void ExportKey(HKEY parent, const std::string& name, std::string& out) {
    qx::UniqueHKey key;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    DWORD longestName = 0, longestData = 0;
    RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                     &longestData, nullptr, nullptr);
    out += "{\"name\": " + Escaped(name) + ", \"values\": [";
    std::vector<char> valueName(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(valueName.size()), size = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key.get(), index, valueName.data(), &nameLength, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            break;
        out += std::string(index ? ", " : "") + "{\"name\": " + Escaped(std::string(valueName.data(), nameLength)) +
               ", \"type\": \"REG_SZ\", \"data\": " +
               Escaped(std::string(reinterpret_cast<char*>(data.data()), size ? size - 1 : 0)) + "}";
    }
    out += "], \"subkeys\": [";
    bool first = true;
    for (const std::string& subkey : Subkeys(key.get())) {
        if (!first) out += ", ";
        first = false;
        ExportKey(key.get(), subkey, out);
    }
    out += "]}";
}

}  // namespace

std::size_t DoctorByHand() {
    std::size_t problems = 0;
    const std::vector<std::string> components = Subkeys(HKEY_LOCAL_MACHINE, kComponentRoot);
    Subkeys(HKEY_CURRENT_USER, kComponentRoot);
    for (const std::string& category : Subkeys(HKEY_LOCAL_MACHINE, kCategoryRoot))
        Subkeys(HKEY_LOCAL_MACHINE, std::string(kCategoryRoot) + "\\" + category);
    std::map<std::string, qx::UniqueModule> loaded;
    for (const std::string& name : components) {
        if (name.size() != 38 || name[0] != '{') continue;
        const std::string path = std::string(kComponentRoot) + "\\" + name;
        std::string friendly, file, className, count;
        {
            qx::UniqueHKey key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) continue;
            Text(key.get(), nullptr, friendly);
            Text(key.get(), "File", file);
            Text(key.get(), "Class Name", className);
            Text(key.get(), "RefCount", count);
        }
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            qx::UniqueHKey map;
            RegOpenKeyExA(root, (path + "\\Object ID Map").c_str(), 0, KEY_READ, map.put());
        }
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ++problems;
            continue;
        }
        auto found = loaded.find(file);
        if (found == loaded.end()) found = loaded.emplace(file, qx::UniqueModule(LoadLibraryA(file.c_str()))).first;
        if (!found->second || !GetProcAddress(found->second.get(), "DllGetClassObject")) ++problems;
    }
    return problems;
}

std::size_t ListByHand(const std::string& category) {
    std::string out;
    for (const std::string& member : Subkeys(HKEY_LOCAL_MACHINE, std::string(kCategoryRoot) + "\\" + category)) {
        qx::UniqueHKey key;
        std::string name;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kComponentRoot) + "\\" + member).c_str(), 0, KEY_READ,
                          key.put()) == ERROR_SUCCESS)
            Text(key.get(), nullptr, name);
        out += member + "  " + name + "\n";
    }
    return out.size();
}

std::size_t EffectsByHand() {
    std::string out;
    for (const std::string& member : Subkeys(HKEY_LOCAL_MACHINE, std::string(kCategoryRoot) + "\\CATEGORY_Effect")) {
        qx::UniqueHKey key;
        std::string name, className, file;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kComponentRoot) + "\\" + member).c_str(), 0, KEY_READ,
                          key.put()) == ERROR_SUCCESS) {
            Text(key.get(), nullptr, name);
            Text(key.get(), "Class Name", className);
            Text(key.get(), "File", file);
        }
        out += name + "  " + member + "  framework class " + className + " from " + file + "\n";
    }
    return out.size();
}

std::size_t ExportJsonByHand() {
    std::string out;
    ExportKey(HKEY_LOCAL_MACHINE, kVendor, out);
    return out.size();
}

std::size_t CreateEffectsByHand() {
    // Its callers give the thread COM.
    effectmanager::EffectHost host("fxbench", effectmanager::ComSetUp::ByCaller);
    std::vector<ListedEffect> effects;
    if (!host.ready() || !HandWrittenEffectQuery(effects)) return 0;
    std::size_t made = 0;
    for (const ListedEffect& effect : effects) made += host.CreateFilter({effect.name, effect.classId}).filter ? 1 : 0;
    return made;
}

}  // namespace bench
