// COM interface pointers owned like every other handle: released by the owner.
#pragma once

#include "common/unique_handle.h"

namespace bench {

struct ComReleaser {
    template <typename T>
    void operator()(T* object) const {
        object->Release();
    }
};

template <typename T>
using ComPtr = qx::UniqueHandle<T*, ComReleaser>;

}  // namespace bench
