// The entry points of a sample filter module. Kept apart from QXServices.h,
// which declares the library's own DllRegisterServer for importing.
#include "samples/common/sample_module.h"

namespace {
HMODULE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    return samples::RegisterSample(g_module);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() { return samples::UnregisterSample(); }
