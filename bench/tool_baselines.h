// The tool's work written by hand in one process with the platform's calls,
// the baselines of the tool cases: the same registry reads, each distinct
// module loaded once, the same text made (and dropped).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace bench {

// What doctor checks, in one plain pass making only the reads its checks
// need: category entries against the component keys, each component's
// values and object maps, COM's registration of effects without a
// "Class Name", each module's imports where a host looks for them, and,
// loading each module once, whether it exports DllGetClassObject (or makes
// the framework class named). Gives the number of problems found.
std::size_t DoctorByHand();

// The category's members with their friendly names, as table lines;
// gives the number of characters made.
std::size_t ListByHand(const std::string& category);

// The effect category's members with friendly name, "Class Name" and "File".
std::size_t EffectsByHand();

// The vendor key's tree as JSON, one open per key.
std::size_t ExportJsonByHand();

// Every effect the effect manager lists, its filter made in this process by
// one effect manager; gives the number made.
std::size_t CreateEffectsByHand();

}  // namespace bench
