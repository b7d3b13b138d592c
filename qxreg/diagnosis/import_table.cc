#include "qxreg/diagnosis/import_table.h"

#include "qxreg/diagnosis/file_image.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace qxreg {
namespace {

// More descriptors than any linker writes: a table without its closing
// entry ends here rather than at the end of a large file.
constexpr std::size_t kMostImports = 4096;
// A DLL name is a file name.
constexpr std::size_t kLongestName = MAX_PATH;

// Where an address of the loaded image lies in the file.
class SectionMap {
public:
    bool Load(const FileImage& image, std::size_t table, WORD count, DWORD headersSize) {
        headersSize_ = headersSize;
        sections_.resize(count);
        for (WORD i = 0; i < count; ++i)
            if (!image.Read(table + i * sizeof(IMAGE_SECTION_HEADER), sections_[i])) return false;
        return true;
    }
    bool Offset(DWORD rva, std::size_t& offset) const {
        if (rva < headersSize_) {
            offset = rva;
            return true;
        }
        for (const IMAGE_SECTION_HEADER& section : sections_) {
            const DWORD extent = section.Misc.VirtualSize > section.SizeOfRawData ? section.Misc.VirtualSize
                                                                                    : section.SizeOfRawData;
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < extent) {
                // Past the section's bytes in the file the loader gives zeros,
                // which no name or descriptor is made of.
                if (rva - section.VirtualAddress >= section.SizeOfRawData) return false;
                offset = static_cast<std::size_t>(section.PointerToRawData) + (rva - section.VirtualAddress);
                return true;
            }
        }
        return false;
    }

private:
    DWORD headersSize_ = 0;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// What the import walk needs of the optional header, whose 32- and 64-bit
// forms lay these fields out differently.
struct OptionalFields {
    DWORD headersSize = 0;
    DWORD directories = 0;
    IMAGE_DATA_DIRECTORY imports = {};
};

template <typename Header>
bool ReadOptional(const FileImage& image, std::size_t optional, const IMAGE_FILE_HEADER& file, OptionalFields& fields) {
    Header header;
    if (file.SizeOfOptionalHeader < sizeof header || !image.Read(optional, header)) return false;
    fields.headersSize = header.SizeOfHeaders;
    fields.directories = header.NumberOfRvaAndSizes;
    fields.imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    return true;
}

}  // namespace

bool ReadImportedNames(const std::string& path, std::vector<std::string>& names, std::string& error) {
    names.clear();
    FileImage image;
    if (!image.Open(path, error)) return false;
    IMAGE_FILE_HEADER file;
    std::size_t optional = 0;
    if (!image.Headers(file, optional)) {
        error = "it is no PE image";
        return false;
    }
    WORD magic = 0;
    OptionalFields fields;
    bool read = image.Read(optional, magic);
    if (read && magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        read = ReadOptional<IMAGE_OPTIONAL_HEADER32>(image, optional, file, fields);
    else if (read && magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        read = ReadOptional<IMAGE_OPTIONAL_HEADER64>(image, optional, file, fields);
    else
        read = false;
    if (!read) {
        error = "its PE headers are damaged";
        return false;
    }
    const IMAGE_DATA_DIRECTORY& imports = fields.imports;
    if (fields.directories <= IMAGE_DIRECTORY_ENTRY_IMPORT || imports.VirtualAddress == 0) return true;

    SectionMap sections;
    std::size_t table = 0;
    if (!sections.Load(image, optional + file.SizeOfOptionalHeader, file.NumberOfSections, fields.headersSize) ||
        !sections.Offset(imports.VirtualAddress, table)) {
        error = "its import table lies outside the file";
        return false;
    }
    for (std::size_t i = 0; i < kMostImports; ++i) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::size_t nameOffset = 0;
        std::string name;
        if (!image.Read(table + i * sizeof descriptor, descriptor)) {
            error = "its import table runs past the end of the file";
            return false;
        }
        // The table ends with an entry of zeros; the loader stops at the first without a name.
        if (descriptor.Name == 0) return true;
        if (!sections.Offset(descriptor.Name, nameOffset) || !image.Text(nameOffset, kLongestName, name) ||
            name.empty()) {
            error = "a name in its import table cannot be read";
            return false;
        }
        names.push_back(name);
    }
    error = "its import table has no end";
    return false;
}

}  // namespace qxreg
