// The effect query written by hand against the platform: exactly the calls
// its algorithm prescribes and nothing of ours. A counting pass and a filling
// pass over the category, the text-to-identifier conversions, then per effect
// the identifier's text and open, query and close of its component key.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

struct ListedEffect {
    std::string name;
    CLSID classId;
};

// False when the category cannot be read.
bool HandWrittenEffectQuery(std::vector<ListedEffect>& effects);

// The effects listed as a host written by hand lists them, in one pass: the
// category's entries enumerated once, each converted and its component key
// opened, its friendly name read and the key closed. False when the
// category cannot be read.
bool HandWrittenLister(std::vector<ListedEffect>& effects);

}  // namespace bench
