// How the effect manager sees a component's record: a framework filter when
// it can read "Class Name" (a text of at most 259 characters), made through
// COM otherwise.
#pragma once

#include "common/registry_layout.h"
#include "qxreg/registry/component_reads.h"

namespace qxreg {

struct FrameworkRecord {
    TextRead className;
    TextRead file;
    bool isFrameworkFilter() const { return className.ok() && className.text.size() < qx::kEffectValueCapacity; }
    bool fileReadable() const { return file.ok() && file.text.size() < qx::kEffectValueCapacity; }
};

FrameworkRecord ReadFrameworkRecord(const CLSID& classId);

}  // namespace qxreg
