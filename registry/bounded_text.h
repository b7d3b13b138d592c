// Fixed-capacity text for composing registry paths. A text that does not fit
// marks the whole composition as failed instead of being cut, so a path that
// would overflow is refused, never truncated into another key's name.
#pragma once

#include "common/registry_layout.h"

#include <cstddef>
#include <cstring>

namespace qx {

template <std::size_t Capacity>
class BoundedText {
public:
    BoundedText() { text_[0] = '\0'; }

    // A null text fails the composition as well.
    BoundedText& Append(const char* text) {
        if (!ok_) return *this;
        if (!text) {
            ok_ = false;
            return *this;
        }
        std::size_t length = std::strlen(text);
        if (length >= Capacity - length_) {
            ok_ = false;
            return *this;
        }
        std::memcpy(text_ + length_, text, length + 1);
        length_ += length;
        return *this;
    }

    bool ok() const { return ok_; }
    const char* c_str() const { return text_; }
    std::size_t length() const { return length_; }

private:
    char text_[Capacity];
    std::size_t length_ = 0;
    bool ok_ = true;
};

using KeyPath = BoundedText<kKeyPathCapacity>;

}  // namespace qx
