// A module that loads but serves no class: it has no DllGetClassObject.
#include <windows.h>

extern "C" __declspec(dllexport) int NoClassObjectMarker(void) { return 1; }
