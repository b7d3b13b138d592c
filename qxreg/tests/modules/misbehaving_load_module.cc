// A module whose loading crashes or never returns, as QXREG_TEST_LOAD_FAULT
// says: "crash" or "hang" (the tool's children inherit the variable).
#include <windows.h>

#include <cstring>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char fault[16] = "";
    GetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", fault, sizeof fault);
    if (std::strcmp(fault, "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (std::strcmp(fault, "hang") == 0) Sleep(INFINITE);
    return TRUE;
}
