#include "qxreg/diagnosis/import_table.h"

#include "common/unique_handle.h"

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

// The file as one read-only view; every read is checked against its size.
class FileImage {
public:
    bool Open(const std::string& path, std::string& error) {
        file_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
        if (file_.get() == INVALID_HANDLE_VALUE) {
            file_.release();
            error = "it cannot be opened";
            return false;
        }
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(file_.get(), &size) || size.QuadPart < static_cast<LONGLONG>(sizeof(IMAGE_DOS_HEADER)) ||
            size.QuadPart > 0x7FFFFFFF) {
            error = "it is no module: too small or too large";
            return false;
        }
        size_ = static_cast<std::size_t>(size.QuadPart);
        mapping_.reset(CreateFileMappingA(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
        if (!view_) {
            error = "it cannot be read";
            return false;
        }
        return true;
    }

    // Copies `length` bytes at `offset`; false when they are not all inside.
    bool Read(std::size_t offset, void* into, std::size_t length) const {
        if (offset > size_ || length > size_ - offset) return false;
        std::memcpy(into, static_cast<const char*>(view_.get()) + offset, length);
        return true;
    }
    template <typename T>
    bool Read(std::size_t offset, T& into) const {
        return Read(offset, &into, sizeof into);
    }
    // A zero-terminated text at `offset`, of at most `longest` characters.
    bool Text(std::size_t offset, std::size_t longest, std::string& text) const {
        if (offset >= size_) return false;
        const char* start = static_cast<const char*>(view_.get()) + offset;
        const std::size_t room = size_ - offset < longest + 1 ? size_ - offset : longest + 1;
        const void* end = std::memchr(start, '\0', room);
        if (!end) return false;
        text.assign(start, static_cast<const char*>(end) - start);
        return true;
    }

private:
    qx::UniqueKernelHandle file_;
    qx::UniqueKernelHandle mapping_;
    qx::UniqueView view_;
    std::size_t size_ = 0;
};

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

}  // namespace

bool ReadImportedNames(const std::string& path, std::vector<std::string>& names, std::string& error) {
    names.clear();
    FileImage image;
    if (!image.Open(path, error)) return false;
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    if (!image.Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !image.Read(static_cast<std::size_t>(dos.e_lfanew), signature) || signature != IMAGE_NT_SIGNATURE ||
        !image.Read(static_cast<std::size_t>(dos.e_lfanew) + sizeof signature, file)) {
        error = "it is no PE image";
        return false;
    }
    const std::size_t optional = static_cast<std::size_t>(dos.e_lfanew) + sizeof signature + sizeof file;
    WORD magic = 0;
    IMAGE_DATA_DIRECTORY imports = {};
    DWORD headersSize = 0, directories = 0;
    bool read = image.Read(optional, magic);
    if (read && magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 header;
        read = file.SizeOfOptionalHeader >= sizeof header && image.Read(optional, header);
        if (read) {
            headersSize = header.SizeOfHeaders;
            directories = header.NumberOfRvaAndSizes;
            imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        }
    } else if (read && magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 header;
        read = file.SizeOfOptionalHeader >= sizeof header && image.Read(optional, header);
        if (read) {
            headersSize = header.SizeOfHeaders;
            directories = header.NumberOfRvaAndSizes;
            imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        }
    } else {
        read = false;
    }
    if (!read) {
        error = "its PE headers are damaged";
        return false;
    }
    if (directories <= IMAGE_DIRECTORY_ENTRY_IMPORT || imports.VirtualAddress == 0) return true;

    SectionMap sections;
    std::size_t table = 0;
    if (!sections.Load(image, optional + file.SizeOfOptionalHeader, file.NumberOfSections, headersSize) ||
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
