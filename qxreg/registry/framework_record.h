// How the effect manager sees a component's record: a framework filter when
// it can read "Class Name" (a text shorter than the effect manager's buffer),
// made through COM otherwise.
#pragma once

#include "common/registry_layout.h"
#include "qxreg/registry/component_reads.h"

#include <string>

namespace qxreg {

struct FrameworkRecord {
    TextRead className;
    TextRead file;
    bool isFrameworkFilter() const { return className.ok() && className.text.size() < qx::kEffectValueCapacity; }
    bool fileReadable() const { return file.ok() && file.text.size() < qx::kEffectValueCapacity; }
};

// The longest "Class Name" or "File" the effect manager reads, in characters,
// as messages give it.
inline std::string LongestEffectValue() { return std::to_string(qx::kEffectValueCapacity - 1); }

FrameworkRecord ReadFrameworkRecord(const CLSID& classId);

}  // namespace qxreg
