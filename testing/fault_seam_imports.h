// The import address table of a loaded module: found through its import
// descriptors, matched by the names the linker recorded, written in place.
#pragma once

#include <windows.h>

#include <functional>

namespace qxtest::seam {

// Calls `visit` for every import of `module` that is named (not by ordinal):
// the DLL name as recorded, the function name, and the table entry the
// module calls through.
void ForEachNamedImport(HMODULE module,
                        const std::function<void(const char* dll, const char* function, void** entry)>& visit);

// Calls `visit` for every entry of the module's table of functions bound on
// first use (support/lazy_import.h), if it has one: the DLL name, the
// function name, and the entry the module calls through (null while unbound).
void ForEachLazyImport(HMODULE module,
                       const std::function<void(const char* dll, const char* function, void** entry)>& visit);

// The address `function` of `dll` has in this process, which loads the DLL
// for good if it is not loaded yet; null when it has no such export.
void* ExportAddress(const char* dll, const char* function);

// Writes `value` into an import table entry (which may be read-only) and
// returns what it held.
void* WriteImportEntry(void** entry, void* value);

}  // namespace qxtest::seam
