// Why the effect manager made no filter for an effect, found out after the
// fact by retracing its steps, and what it made when it did.
#pragma once

#include <EffectHost.h>

#include <string>

namespace qxreg {

// "framework filter CSampleEcho", "DirectShow filter (CDirectShowFilter)".
std::string DescribeFilter(ambrel::CFilter& filter);

// The effect manager gave a reply without a filter: the reason, in words.
std::string DiagnoseMissingFilter(effectmanager::EffectHost& host, const CLSID& classId);

}  // namespace qxreg
