/*
 * Derives names from an index and hands out one identifier per index, kept for the life of the
 * process.
 */
#include "bench/effect_names.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

namespace bench {

std::string EffectName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Bench effect %05d", index);
    return name;
}

CLSID EffectClassId(int index) {
    static std::vector<CLSID> ids;
    // Fills every index up to the one asked for: a first call with 3 creates identifiers 0 to 3.
    while (static_cast<int>(ids.size()) <= index) {
        CLSID id;
        CoCreateGuid(&id);
        ids.push_back(id);
    }
    return ids[index];
}

std::string GuidText(const GUID& guid) {
    wchar_t wide[40];
    if (!StringFromGUID2(guid, wide, 40)) return std::string();
    char text[40];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

}  // namespace bench
