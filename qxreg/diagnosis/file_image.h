// A module file as it lies on disk, as one read-only view: nothing of it runs
// and nothing is loaded. The file is input (any module a user names or the
// registry points at), so every read is checked against the file's size.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace qxreg {

class FileImage {
public:
    // False, with the reason in words, for a file that cannot be opened or
    // read, or is too small or too large to be a module.
    bool Open(const std::string& path, std::string& error);

    // Copies `length` bytes at `offset`; false when they are not all inside.
    bool Read(std::size_t offset, void* into, std::size_t length) const;
    template <typename T>
    bool Read(std::size_t offset, T& into) const {
        return Read(offset, &into, sizeof into);
    }
    // A zero-terminated text at `offset`, of at most `longest` characters.
    bool Text(std::size_t offset, std::size_t longest, std::string& text) const;

    // The PE file header and where the optional header after it starts;
    // false for a file that is no PE image.
    bool Headers(IMAGE_FILE_HEADER& file, std::size_t& optional) const;

private:
    qx::UniqueKernelHandle file_;
    qx::UniqueKernelHandle mapping_;
    qx::UniqueView view_;
    std::size_t size_ = 0;
};

}  // namespace qxreg
