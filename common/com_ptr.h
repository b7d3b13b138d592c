// Reference-counted objects owned like every other handle: the owner calls
// Release once, on every path.
#pragma once

#include <memory>

#include "common/unique_handle.h"

namespace qx {

struct ReferenceReleaser {
    template <typename T>
    void operator()(T* object) const {
        object->Release();
    }
};

// IUnknown::Release. put() serves the out-parameters of COM's creation calls.
template <typename T>
using ComPtr = UniqueHandle<T*, ReferenceReleaser>;

// CComponent::Release, the component framework's own reference count (no
// IUnknown). Components are handed over and compared like any smart pointer.
template <typename T>
using ComponentPtr = std::unique_ptr<T, ReferenceReleaser>;

}  // namespace qx
