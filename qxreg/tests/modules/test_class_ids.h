// Class identifiers the test modules register under.
#pragma once

#include <windows.h>

namespace qxregtest {

// {6F1C2B3A-5D4E-4F60-9A7B-8C9D0E1F2A3B}
constexpr CLSID kComponentModuleClassId = {
    0x6f1c2b3a, 0x5d4e, 0x4f60, {0x9a, 0x7b, 0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b}};

}  // namespace qxregtest
