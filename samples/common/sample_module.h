// What a sample filter module is, and how it installs itself: its component
// record in "CATEGORY_Effect" (QXRegisterServer), then the framework class
// that the effect manager creates, "Class Name", which the library leaves to
// the module's own installation.
#pragma once

#include <windows.h>

namespace samples {

struct SampleEffect {
    CLSID classId;
    const char* friendlyName;
    const char* className;
};

// Defined by each sample module.
extern const SampleEffect kThisSample;

// The library's result codes, which DllRegisterServer passes on unchanged.
HRESULT RegisterSample(HMODULE module);
HRESULT UnregisterSample();

}  // namespace samples
