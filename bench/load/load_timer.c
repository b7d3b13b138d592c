/* fxbench_load_timer.exe MODULE: one LoadLibrary and FreeLibrary of MODULE in
   this fresh process, which has loaded nothing but the system's own DLLs (it
   is C, without the C++ runtime or the stack protector's DLL). Prints
   "loaded <microseconds>", or "failed <error>" and exits 1. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    LARGE_INTEGER frequency, start, end;
    HMODULE module;
    if (argc != 2) {
        fprintf(stderr, "usage: fxbench_load_timer MODULE\n");
        return 2;
    }
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    module = LoadLibraryA(argv[1]);
    if (!module) {
        printf("failed %lu\n", GetLastError());
        return 1;
    }
    FreeLibrary(module);
    QueryPerformanceCounter(&end);
    printf("loaded %.0f\n", (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart);
    return 0;
}
