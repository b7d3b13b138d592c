#include "VemGrph.h"

namespace ambrel {

// Used only when a CFilter is itself the most derived object.
CFilter::CFilter() : CComponent("CFilter") {}

CFilter::~CFilter() = default;

CDirectShowFilter::CDirectShowFilter(const std::string& name, IBaseFilter* filter)
    : CComponent(name.c_str()), filter_(filter) {
    if (filter_) filter_->AddRef();
}

CDirectShowFilter::~CDirectShowFilter() {
    if (filter_) filter_->Release();
}

}  // namespace ambrel
