#include "qxreg/diagnosis/file_image.h"

#include <cstring>

namespace qxreg {

bool FileImage::Open(const std::string& path, std::string& error) {
    file_ = qx::OwnedFileHandle(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file_) {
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

bool FileImage::Read(std::size_t offset, void* into, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    std::memcpy(into, static_cast<const char*>(view_.get()) + offset, length);
    return true;
}

bool FileImage::Text(std::size_t offset, std::size_t longest, std::string& text) const {
    if (offset >= size_) return false;
    const char* start = static_cast<const char*>(view_.get()) + offset;
    const std::size_t room = size_ - offset < longest + 1 ? size_ - offset : longest + 1;
    const void* end = std::memchr(start, '\0', room);
    if (!end) return false;
    text.assign(start, static_cast<const char*>(end) - start);
    return true;
}

bool FileImage::Headers(IMAGE_FILE_HEADER& file, std::size_t& optional) const {
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    if (!Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !Read(static_cast<std::size_t>(dos.e_lfanew), signature) || signature != IMAGE_NT_SIGNATURE ||
        !Read(static_cast<std::size_t>(dos.e_lfanew) + sizeof signature, file))
        return false;
    optional = static_cast<std::size_t>(dos.e_lfanew) + sizeof signature + sizeof file;
    return true;
}

}  // namespace qxreg
