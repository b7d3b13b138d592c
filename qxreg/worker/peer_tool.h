// The qxreg of the other architecture, which reads the other registry view
// (the library reads the view of the process it is loaded in) and loads the
// other architecture's modules. Each architecture's SDK has its own
// qxreg.exe beside DLLs of the same names, so the two cannot share a folder:
// the environment variable QXREG32 names the 32-bit one for a 64-bit qxreg,
// QXREG64 the 64-bit one for a 32-bit qxreg.
#pragma once

#include "qxreg/registry/registry_view.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

// "QXREG32" or "QXREG64": the variable naming the qxreg of `view`.
const char* PeerToolVariable(RegistryView view);

struct PeerTool {
    std::string path;   // empty when none was found
    std::string error;  // then why, in words
};

// The qxreg of `view` as its variable names it: a program of that
// architecture (its PE header is read), so that it does not hand the work
// back to this one.
PeerTool FindPeerTool(RegistryView view);

// Runs `path` with `words` as its arguments, on this process's standard
// input, output and error, in this process's current folder and
// environment; it ends with this process. False when it did not start or
// could not be waited for (`error` says why); else `status` is its exit status.
bool RunPeerTool(const std::string& path, const std::vector<std::string>& words, DWORD& status, std::string& error);

}  // namespace qxreg
