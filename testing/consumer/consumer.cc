// Links the flat services through the installed import library and finds them
// by plain name as well, and uses the exported C++ classes with the
// framework's import libraries that the package brings along.
#include <EffectManager.h>

#include <cstdio>
#include <cstring>

int main() {
    const CLSID id = {0xC4BE065D, 0xCD80, 0x4D8B, {0x82, 0xD9, 0x91, 0x3E, 0xA8, 0x54, 0x4B, 0x54}};
    char text[39];
    if (QXConvertCLSIDToString(id, text, sizeof text) != QXINTRFC_OK) return 1;
    if (std::strcmp(text, "{C4BE065D-CD80-4D8B-82D9-913EA8544B54}") != 0) return 2;
    HMODULE self = GetModuleHandleA("EffectManager.dll");
    if (!self || !GetProcAddress(self, "QXConvertCLSIDToString")) return 3;
    ambrel::EffectQueryMessage query;
    query.AddEffect("Gain", id);
    std::string name;
    GUID classId;
    if (!query.GetFirstEffect(name, classId) || name != "Gain" || classId != id) return 4;
    if (!ambrel::FindObjectFactory("CEffectManager")) return 5;
    std::puts("consumer ok");
    return 0;
}
