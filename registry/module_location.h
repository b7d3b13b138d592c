// Where a module named by a registry "File" value is loaded from, for every
// place that loads one. The current folder and PATH are never searched for
// it: a module planted there must not run in the host. The qxreg tool builds
// this source too, so it resolves a "File" exactly as the library does.
//
// A name reaches the loader as it stands: a final dot, or trailing spaces,
// keep the meaning the loader gives them ("fx." is a file without an
// extension), so nothing here tidies a path before loading it.
#pragma once

#include <windows.h>

namespace qx {

// A full path ("C:\dir\fx.dll", "\\server\share\fx.dll") stands as it is; a
// relative one ("fx.dll", "sub\fx.dll") is joined to the host executable's
// folder as it stands. One that leans on the current drive or on a drive's
// current folder ("\fx.dll", "C:fx.dll") is refused. False, too, for an
// empty name, a host path that cannot be had whole, and a result that does
// not fit MAX_PATH.
bool LocateModuleFile(const char* file, char (&path)[MAX_PATH]);

// Loads a module by the full path LocateModuleFile gave. The modules it
// imports are looked for beside it, in the host executable's folder and in
// the system's folders, never in the current folder or on PATH.
HMODULE LoadModuleFile(const char* fullPath);

// Whether `file` is a name without any folder: no "\", "/" or ":" in it.
bool IsBareModuleName(const char* file);

// Loads a module by a bare name through the loader's safe search: the host
// executable's folder, the system folder and the folders the host added
// (AddDllDirectory), never the current folder or PATH; its imports are
// looked for the same way. Null when no such module loads.
HMODULE LoadModuleBySafeSearch(const char* bareName);

// The file LoadModuleBySafeSearch loads for a bare name in a host that added
// no folders (AddDllDirectory): the first of the host executable's folder and
// the system folder that holds it. False when neither does, or when a path
// does not fit MAX_PATH. Tools use it to name that file without loading it.
bool LocateBySafeSearch(const char* bareName, char (&path)[MAX_PATH]);

// The file name that ends `path` (the text after its last "\", "/" or ":"),
// or `path` itself when it has no folder.
const char* FileNameOf(const char* path);

}  // namespace qx
