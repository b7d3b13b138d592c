/*
 * Recognises a command line typed for regsvr32 and words a reply naming the qxreg command to use
 * instead. AnswerRegsvr32Habit first sorts all words into switches and module names, then builds
 * the reply, so their order hardly matters. It only returns text and runs nothing.
 */
#include "qxreg/commands/regsvr32_habits.h"

#include <cstring>

namespace qxreg {
namespace {

bool IsSwitch(const std::string& word, const char* name) {
    // The whole rest of the word must match, so "/s" and "-S" pass but "/silent" does not.
    return (word[0] == '/' || word[0] == '-') && _stricmp(word.c_str() + 1, name) == 0;
}

bool EndsWith(const std::string& word, const char* ending) {
    const std::size_t length = std::strlen(ending);
    // Strictly longer, so a bare ".dll" is no module name.
    return word.size() > length && _stricmp(word.c_str() + word.size() - length, ending) == 0;
}

bool LooksLikeModule(const std::string& word) {
    return EndsWith(word, ".dll") || EndsWith(word, ".ax") || EndsWith(word, ".ocx") || EndsWith(word, ".vem");
}

}  // namespace

std::string AnswerRegsvr32Habit(const std::vector<std::string>& words) {
    std::string module = "MODULE";
    bool quiet = false, remove = false, other = false;
    for (const std::string& word : words) {
        if (word.empty()) continue;
        if (IsSwitch(word, "s"))
            quiet = true;
        else if (IsSwitch(word, "u"))
            remove = true;
        else if (IsSwitch(word, "i") || IsSwitch(word, "n") || IsSwitch(word, "c") ||
                 (word.size() > 3 && (word[0] == '/' || word[0] == '-') && _strnicmp(word.c_str() + 1, "i:", 2) == 0))
            other = true;
        else if (LooksLikeModule(word))
            module = word;
    }
    // A module counts as a habit by itself only as the first word. "register blur.dll" without
    // switches thus gets the empty answer, as a proper command should.
    const bool moduleFirst = !words.empty() && LooksLikeModule(words[0]);
    if (!quiet && !remove && !other && !moduleFirst) return {};

    std::string answer = "qxreg takes no regsvr32 switches. Type \"qxreg " +
                         std::string(remove ? "unregserver " : "regserver ") + module + "\"";
    if (!remove) answer += " (or \"qxreg unregserver " + module + "\" to remove it)";
    answer += ".";
    if (quiet)
        answer +=
            " There is no /s: qxreg never shows a dialog, prints one line, and its exit status says"
            " which stage failed.";
    if (other) answer += " DllInstall is not called: qxreg runs only DllRegisterServer and DllUnregisterServer.";
    return answer;
}

}  // namespace qxreg
