#include "bench/tool_baselines.h"

#include "bench/effect_query_baseline.h"
#include "EffectManager.h"
#include "common/registry_layout.h"
#include "common/unique_handle.h"

#include <EffectHost.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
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
        // Any error ends the list, not just the end of the subkeys; names found before it are
        // still returned.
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
    // One byte is held back for the terminator added below, as registry text may be stored without
    // one. A value over 1023 bytes makes the read fail and leaves text as it was.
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
        // A backslash or quote gets a backslash in front, so C:\Fx is written as "C:\\Fx".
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
    // The reported name length leaves out the terminating null, which RegEnumValueA needs room
    // for.
    std::vector<char> valueName(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0;; ++index) {
        // Each read overwrites both sizes, so they start again from the full buffers.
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


struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};
using GuidSet = std::set<GUID, GuidLess>;

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// A key name that is a braced class identifier text.
bool ParseKeyName(const std::string& name, GUID& id) {
    if (name.size() != 38 || name.front() != '{') return false;
    wchar_t wide[39];
    for (std::size_t i = 0; i <= name.size(); ++i) wide[i] = static_cast<unsigned char>(name.c_str()[i]);
    return SUCCEEDED(IIDFromString(wide, &id));
}

std::string ComponentPath(const std::string& id) { return std::string(kComponentRoot) + "\\" + id; }

// The DLL names a PE file's import table lists, read from the file; false
// when it is no image of this process's kind.
bool ImportedNames(const std::string& path, std::vector<std::string>& names) {
    const HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    qx::UniqueKernelHandle file(opened);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) return false;
    std::vector<BYTE> image(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &got, nullptr) || got != image.size())
        return false;
    auto at = [&](std::size_t offset, std::size_t length) { return offset + length <= image.size(); };
    if (!at(0, sizeof(IMAGE_DOS_HEADER))) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (!at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS))) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) return false;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    auto fileOffset = [&](DWORD rva, std::size_t& offset) {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
                offset = rva - section.VirtualAddress + section.PointerToRawData;
                return true;
            }
        }
        return false;
    };
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::size_t offset = 0;
    if (imports.VirtualAddress == 0) return true;
    if (!fileOffset(imports.VirtualAddress, offset)) return false;
    for (;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        if (!at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR))) return false;
        const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset);
        if (descriptor->Name == 0) return true;
        std::size_t name = 0;
        if (!fileOffset(descriptor->Name, name)) return false;
        const std::size_t end = std::find(image.begin() + name, image.end(), 0) - image.begin();
        if (end == image.size()) return false;
        names.emplace_back(reinterpret_cast<const char*>(image.data() + name), end - name);
    }
}

// doctor's checks written plainly in one pass: each key list enumerated once,
// category entries checked against the component keys listed, a component's
// values read in one open of its key, its object map opened below that open
// key and the user's map only for components the user's hive has, COM asked
// only about effects without a "Class Name", each module's imports looked for
// where a host looks (beside it and in the system folder) and the module
// loaded, each once, and a friendly name read only for a component that has
// a problem.
class DoctorPass {
public:
    std::size_t Run() {
        const std::vector<std::string> machineNames = Subkeys(HKEY_LOCAL_MACHINE, kComponentRoot);
        std::map<GUID, std::string, GuidLess> machine;
        for (const std::string& name : machineNames) {
            GUID id;
            if (ParseKeyName(name, id)) machine.emplace(id, name);
        }
        GuidSet user;
        for (const std::string& name : Subkeys(HKEY_CURRENT_USER, kComponentRoot)) {
            GUID id;
            if (ParseKeyName(name, id)) user.insert(id);
        }
        GuidSet effects;
        for (const std::string& category : Subkeys(HKEY_LOCAL_MACHINE, kCategoryRoot)) {
            for (const std::string& entry : Subkeys(HKEY_LOCAL_MACHINE, std::string(kCategoryRoot) + "\\" + category)) {
                GUID id;
                if (!ParseKeyName(entry, id) || !machine.count(id)) {
                    ++problems_;
                    continue;
                }
                if (category == "CATEGORY_Effect") effects.insert(id);
            }
        }
        for (const auto& component : machine)
            CheckComponent(component.first, component.second, user.count(component.first) != 0,
                           effects.count(component.first) != 0);
        for (const GUID& id : user)
            if (!machine.count(id)) CheckUserOnly(id);
        return problems_;
    }

private:
    using Map = std::map<std::string, GUID, NoCaseLess>;

    void CheckComponent(const GUID& id, const std::string& name, bool inUser, bool effect) {
        const std::string path = ComponentPath(name);
        qx::UniqueHKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return Problem(name);
        std::string file, className;
        const bool hasFile = Text(key.get(), "File", file), framework = Text(key.get(), "Class Name", className);
        DWORD count = 0, size = sizeof count, type = REG_NONE;
        const LONG counted =
            RegQueryValueExA(key.get(), "RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
        const bool countFine = counted == ERROR_SUCCESS && type == REG_DWORD && size == sizeof count && count != 0;
        if (counted != ERROR_FILE_NOT_FOUND && !countFine) Problem(name);
        Map machineMap;
        {
            qx::UniqueHKey map;
            if (RegOpenKeyExA(key.get(), "Object ID Map", 0, KEY_READ, map.put()) == ERROR_SUCCESS &&
                !ReadMap(map.get(), machineMap))
                Problem(name);
        }
        key.reset();
        if (inUser) CheckUserMap(name, machineMap);
        if (effect && !framework) CheckComClass(name);
        if (!hasFile) return Problem(name);
        CheckModule(name, file, framework ? &className : nullptr, IsEqualGUID(id, qx::kModuleClassId));
    }

    void CheckUserOnly(const GUID& id) {
        wchar_t wide[39];
        char name[39];
        StringFromGUID2(id, wide, 39);
        for (int i = 0; i < 39; ++i) name[i] = static_cast<char>(wide[i]);
        CheckUserMap(name, Map());
    }

    // The user's map holds identifiers only, and none that the machine's map contradicts.
    void CheckUserMap(const std::string& name, const Map& machineMap) {
        qx::UniqueHKey map;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (ComponentPath(name) + "\\Object ID Map").c_str(), 0, KEY_READ,
                          map.put()) != ERROR_SUCCESS)
            return;
        Map userMap;
        bool fine = ReadMap(map.get(), userMap);
        for (const auto& entry : userMap) {
            auto theirs = machineMap.find(entry.first);
            if (theirs != machineMap.end() && !IsEqualGUID(theirs->second, entry.second)) fine = false;
        }
        if (!fine) Problem(name);
    }

    // Every value a 16-byte REG_BINARY identifier.
    static bool ReadMap(HKEY map, Map& identifiers) {
        bool fine = true;
        char valueName[16384];
        GUID id;
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = sizeof valueName, size = sizeof id, type = REG_NONE;
            const LONG rc = RegEnumValueA(map, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&id), &size);
            if (rc == ERROR_NO_MORE_ITEMS) return fine;
            if (rc != ERROR_SUCCESS || type != REG_BINARY || size != sizeof id) {
                fine = false;
                continue;
            }
            identifiers.emplace(std::string(valueName, nameLength), id);
        }
    }

    // What COM needs to make the class in-process: its InprocServer32 key, a
    // server file that exists, a threading model it knows.
    void CheckComClass(const std::string& name) {
        qx::UniqueHKey inproc;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + name + "\\InprocServer32").c_str(), 0, KEY_READ,
                          inproc.put()) != ERROR_SUCCESS)
            return Problem(name);
        char server[MAX_PATH], expanded[MAX_PATH], found[MAX_PATH], model[64];
        DWORD size = sizeof server - 1, type = REG_NONE;
        if (RegQueryValueExA(inproc.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(server), &size) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return Problem(name);
        server[size] = '\0';
        if (!ExpandEnvironmentStringsA(server, expanded, MAX_PATH) ||
            !SearchPathA(nullptr, expanded, nullptr, MAX_PATH, found, nullptr))
            Problem(name);
        size = sizeof model - 1;
        if (RegQueryValueExA(inproc.get(), "ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(model), &size) ==
            ERROR_SUCCESS) {
            model[size] = '\0';
            if (type != REG_SZ || (_stricmp(model, "Apartment") && _stricmp(model, "Both") && _stricmp(model, "Free") &&
                                   _stricmp(model, "Neutral")))
                Problem(name);
        }
    }

    // The module "File" leads to (a relative one beside the host), loaded once
    // however many components name it, as the library loads it.
    void CheckModule(const std::string& name, const std::string& file, const std::string* className, bool library) {
        std::string path = file;
        const bool full = (file.size() > 2 && file[1] == ':' && file[2] == '\\') || file.compare(0, 2, "\\\\") == 0;
        if (!full) path = HostFolder() + file;
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Problem(name);
        auto found = loaded_.find(path);
        if (found == loaded_.end() && !ImportsFound(path)) Problem(name);
        if (found == loaded_.end())
            found = loaded_
                        .emplace(path, qx::UniqueModule(LoadLibraryExA(path.c_str(), nullptr,
                                                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                                                          LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)))
                        .first;
        HMODULE module = found->second.get();
        if (!module) return Problem(name);
        if (className ? !ambrel::FindObjectFactory(*className)
                      : !library && !GetProcAddress(module, "DllGetClassObject"))
            Problem(name);
    }

    // Every DLL the module imports lies beside it or in the system folder,
    // and so do those of the DLLs beside it; each table read, and each file
    // looked for, once over all modules.
    bool ImportsFound(const std::string& module) {
        const std::string folder = module.substr(0, module.find_last_of('\\') + 1);
        std::vector<std::string> pending = {module};
        std::set<std::string, NoCaseLess> followed = {module};
        bool found = true;
        while (!pending.empty()) {
            const std::string file = pending.back();
            pending.pop_back();
            auto table = tables_.find(file);
            if (table == tables_.end()) {
                std::vector<std::string> names;
                if (!ImportedNames(file, names)) names.clear();
                table = tables_.emplace(file, std::move(names)).first;
            }
            for (const std::string& dll : table->second) {
                const std::string beside = folder + dll;
                if (Exists(beside)) {
                    if (followed.insert(beside).second) pending.push_back(beside);
                } else if (!Exists(SystemFolder() + dll)) {
                    found = false;
                }
            }
        }
        return found;
    }

    bool Exists(const std::string& path) {
        auto known = exists_.find(path);
        if (known == exists_.end())
            known = exists_.emplace(path, GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES).first;
        return known->second;
    }

    const std::string& SystemFolder() {
        if (systemFolder_.empty()) {
            char path[MAX_PATH];
            const UINT length = GetSystemDirectoryA(path, MAX_PATH);
            systemFolder_.assign(path, length);
            systemFolder_ += '\\';
        }
        return systemFolder_;
    }

    const std::string& HostFolder() {
        if (hostFolder_.empty()) {
            char path[MAX_PATH];
            const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
            hostFolder_.assign(path, length);
            hostFolder_.erase(hostFolder_.find_last_of('\\') + 1);
        }
        return hostFolder_;
    }

    // A problem is reported with the component's friendly name, read for it.
    void Problem(const std::string& name) {
        ++problems_;
        qx::UniqueHKey key;
        std::string friendly;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ComponentPath(name).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
            Text(key.get(), nullptr, friendly);
        report_ += name + " \"" + friendly + "\"\n";
    }

    std::size_t problems_ = 0;
    std::string report_;
    std::string hostFolder_;
    std::string systemFolder_;
    std::map<std::string, std::vector<std::string>, NoCaseLess> tables_;
    std::map<std::string, bool, NoCaseLess> exists_;
    std::map<std::string, qx::UniqueModule, NoCaseLess> loaded_;
};

}  // namespace

std::size_t DoctorByHand() {
    DoctorPass pass;
    return pass.Run();
}

std::size_t ListByHand(const std::string& category) {
    std::string out;
    for (const std::string& member : Subkeys(HKEY_LOCAL_MACHINE, std::string(kCategoryRoot) + "\\" + category)) {
        qx::UniqueHKey key;
        std::string name;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kComponentRoot) + "\\" + member).c_str(), 0, KEY_READ,
                          key.put()) == ERROR_SUCCESS)
            Text(key.get(), nullptr, name);
        // A member whose component key cannot be opened still gets a line, with an empty name.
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
