// A module whose loading crashes or never returns, as QXREG_TEST_LOAD_FAULT
// (or the variable the build names) says: "crash" or "hang" (the tool's
// worker inherits the variable).
#include <windows.h>

#include <cstring>

#ifndef LOAD_FAULT_VARIABLE
#define LOAD_FAULT_VARIABLE "QXREG_TEST_LOAD_FAULT"
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char fault[16] = "";
    GetEnvironmentVariableA(LOAD_FAULT_VARIABLE, fault, sizeof fault);
    if (std::strcmp(fault, "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (std::strcmp(fault, "hang") == 0) Sleep(INFINITE);
    return TRUE;
}
