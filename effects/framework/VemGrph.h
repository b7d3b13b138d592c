/**
 * @file VemGrph.h
 * @brief The component framework's filter library, VemGrph.vem: filter
 *        components, and the wrapper that makes a DirectShow filter one of them.
 */
#pragma once

#include "VemCore.h"

#include <strmif.h>

#include <string>

/** @cond INTERNAL */
#if defined(VEMGRPH_BUILD)
#define VEMGRPH_API __declspec(dllexport)
#else
#define VEMGRPH_API __declspec(dllimport)
#endif
/** @endcond */

namespace ambrel {

/** @brief A filter component. The component part is a virtual base, so the
           most derived class names it: `MyFilter() : CComponent("MyFilter") {}`. */
class VEMGRPH_API CFilter : public virtual CComponent {
public:
    /** @brief Nothing of its own. */
    CFilter();
    ~CFilter() override;
};

/** @brief A DirectShow filter as a framework filter, named by its creator. The
           wrapper holds a reference of its own to the filter for its whole life. */
class VEMGRPH_API CDirectShowFilter : public CFilter {
public:
    /** @brief Wraps @p filter (adding a reference) under the component name @p name. */
    CDirectShowFilter(const std::string& name, IBaseFilter* filter);
    /** @brief Releases the wrapper's reference to the filter. */
    ~CDirectShowFilter() override;

    /** @brief The wrapped filter; no reference is added. */
    IBaseFilter* GetBaseFilter() const { return filter_; }

private:
    IBaseFilter* filter_;
};

}  // namespace ambrel
