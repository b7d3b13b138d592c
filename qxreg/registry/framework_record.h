// How the effect manager sees a component's record: a framework filter when
// it can read "Class Name" (a text of at most 259 characters), made through
// COM otherwise.
#pragma once

#include "qxreg/component_reads.h"

namespace qxreg {

// The effect manager reads "Class Name" and "File" into 260 bytes.
constexpr std::size_t kEffectValueCapacity = 260;

struct FrameworkRecord {
    TextRead className;
    TextRead file;
    bool isFrameworkFilter() const { return className.ok() && className.text.size() < kEffectValueCapacity; }
    bool fileReadable() const { return file.ok() && file.text.size() < kEffectValueCapacity; }
};

FrameworkRecord ReadFrameworkRecord(const CLSID& classId);

}  // namespace qxreg
