// The few calls of ole32 and shlwapi that qxreg makes, bound from the
// system folder on first use. Only the worker's jobs and a cleanup after
// "check" need them, and importing either DLL would load it, and the user32
// it brings with its window-station connection, into every start of the tool
// and of its worker. Each fails the way the platform's own does when its DLL
// cannot be bound.
#pragma once

#include <windows.h>

namespace qxreg {
namespace late {

HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId, LPVOID* object);
DWORD SHDeleteEmptyKeyA(HKEY key, LPCSTR subkey);

}  // namespace late
}  // namespace qxreg
