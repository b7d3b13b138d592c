/*
 * Walks the PE headers of a module mapped in this process and yields pointers to the entries it
 * calls through, so that a caller can swap a function by writing one pointer. Both walkers start
 * at NtHeaders, add the module base to relative addresses and pass each usable entry to a
 * callback. WriteImportEntry changes such an entry and returns the former pointer, which the
 * caller must keep to undo the change.
 */
#include "testing/fault_seam_imports.h"

#include "support/lazy_import.h"

#include <cstring>
#include <stdexcept>

namespace qxtest::seam {
namespace {

// Reads through `module` at once, so it must be a valid, non-null handle. Both signatures are
// checked before an offset behind them is used.
const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error("not a PE image");
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) throw std::runtime_error("not a PE image");
    return nt;
}

}  // namespace

void ForEachLazyImport(HMODULE module,
                       const std::function<void(const char* dll, const char* function, void** entry)>& visit) {
    auto base = reinterpret_cast<BYTE*>(module);
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // A section name fills its 8 bytes without a terminator.
        if (std::strncmp(reinterpret_cast<const char*>(section->Name), qx::kLazyImportSection,
                         sizeof section->Name) != 0)
            continue;
        auto entries = reinterpret_cast<qx::LazyImport*>(base + section->VirtualAddress);
        const DWORD count = section->Misc.VirtualSize / sizeof(qx::LazyImport);
        for (DWORD n = 0; n < count; ++n) {
            // An element without both names, such as zeroed padding, identifies no function.
            if (!entries[n].dll || !entries[n].function) continue;
            char dll[MAX_PATH];
            // The length of -1 converts the terminator too. A name that does not fit gives 0 and
            // its entry is skipped. The buffer is reused, so a visitor must copy the name to keep
            // it.
            if (!WideCharToMultiByte(CP_ACP, 0, entries[n].dll, -1, dll, sizeof dll, nullptr, nullptr)) continue;
            visit(dll, entries[n].function, const_cast<void**>(&entries[n].address));
        }
    }
}

void* ExportAddress(const char* dll, const char* function) {
    HMODULE module = GetModuleHandleA(dll);
    if (!module) module = LoadLibraryA(dll);
    return module ? reinterpret_cast<void*>(GetProcAddress(module, function)) : nullptr;
}

void ForEachNamedImport(HMODULE module,
                        const std::function<void(const char* dll, const char* function, void** entry)>& visit) {
    auto base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;

    auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        // Without the name table the bound entries cannot be told apart.
        if (descriptor->OriginalFirstThunk == 0) continue;
        auto dll = reinterpret_cast<const char*>(base + descriptor->Name);
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        // The two tables run in parallel: the loader wrote addresses into this one, so names and
        // the end marker are read from the other.
        auto entries = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An ordinal import holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            visit(dll, reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&entries->u1.Function));
        }
    }
}

void* WriteImportEntry(void** entry, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection))
        throw std::runtime_error("VirtualProtect of an import entry failed");
    // The exchange is atomic: a thread calling through the entry meanwhile gets either the old or
    // the new pointer.
    void* previous = InterlockedExchangePointer(entry, value);
    DWORD ignored = 0;
    VirtualProtect(entry, sizeof *entry, protection, &ignored);
    return previous;
}

}  // namespace qxtest::seam
