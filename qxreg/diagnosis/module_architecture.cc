/*
 * Tells which registry view's hosts can load a module, from the machine field of its PE file
 * header. ReadModuleArchitecture looks the path up in a table shared by the process and calls
 * ReadFromFile on a miss; view() and Words() then work from the stored result alone.
 */
#include "qxreg/diagnosis/module_architecture.h"

#include "qxreg/diagnosis/file_image.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace qxreg {

std::optional<RegistryView> ModuleArchitecture::view() const {
    if (!read) return std::nullopt;
    if (machine == IMAGE_FILE_MACHINE_I386) return RegistryView::k32Bit;
    if (machine == IMAGE_FILE_MACHINE_AMD64) return RegistryView::k64Bit;
    return std::nullopt;
}

std::string ModuleArchitecture::Words() const {
    if (const std::optional<RegistryView> bits = view()) return std::string("a ") + ViewWords(*bits) + " DLL";
    // Room for the four hex digits a WORD can need and the closing zero: 0xAA64 gives "AA64".
    char number[8];
    std::snprintf(number, sizeof number, "%04X", machine);
    return std::string("a DLL for machine 0x") + number;
}

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

ModuleArchitecture ReadFromFile(const std::string& path) {
    ModuleArchitecture out;
    FileImage image;
    IMAGE_FILE_HEADER file;
    std::size_t optional = 0;
    if (!image.Open(path, out.error)) return out;
    if (!image.Headers(file, optional)) {
        out.error = "it is no PE image";
        return out;
    }
    out.read = true;
    out.machine = file.Machine;
    return out;
}

}  // namespace

ModuleArchitecture ReadModuleArchitecture(const std::string& path) {
    // Each file's header once per run: doctor asks for every component, and
    // many components share a module.
    static std::mutex lock;
    static std::map<std::string, ModuleArchitecture, NoCaseLess> known;
    std::lock_guard<std::mutex> held(lock);
    auto found = known.find(path);
    // A failed read is kept too, with its error, so it is not tried again. The lock is held during
    // the read, so two threads cannot read one path twice.
    if (found == known.end()) found = known.emplace(path, ReadFromFile(path)).first;
    return found->second;
}

}  // namespace qxreg
