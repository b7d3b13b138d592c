/* A fresh process for the lazy-import tests: loads EffectManager.dll (from
   its own folder, without linking it), notes which of the DLLs the library
   binds on first use are loaded then, joins the test's registry sandbox and
   asks for a new object identifier, the path that needs ole32, and notes
   again; then unloads the library and frees ole32 twice over, which a
   pinned module survives. It is C and links nothing that would load those
   DLLs itself.

   usage: lazy_import_probe MACHINE_SCRATCH USER_SCRATCH
     (the sandbox's stand-ins below the real HKEY_CURRENT_USER)
   Exit code: the bits of ProbeFact that were seen, or a ProbeFailure. */
#include <windows.h>

#include "support/lazy_import_probe.h"

typedef LONG(WINAPI* GenerateObjectId)(REFCLSID, const char*, GUID*, BOOL);

static const CLSID kComponent = {0x5C3A9E21, 0x7B4D, 0x4E8F, {0x9A, 0x61, 0x2D, 0x0B, 0x3C, 0x7E, 0x41, 0x95}};

static int Loaded(const char* dll, int fact) { return GetModuleHandleA(dll) ? fact : 0; }

static int JoinSandbox(const char* machinePath, const char* userPath) {
    HKEY machine, user;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, machinePath, 0, KEY_ALL_ACCESS, &machine) != ERROR_SUCCESS) return 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, userPath, 0, KEY_ALL_ACCESS, &user) != ERROR_SUCCESS) return 0;
    /* The keys stay open for the process's life: the overrides stand for them. */
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) == ERROR_SUCCESS &&
           RegOverridePredefKey(HKEY_CURRENT_USER, user) == ERROR_SUCCESS;
}

int main(int argc, char** argv) {
    HMODULE library;
    GenerateObjectId generate;
    GUID id;
    HMODULE ole32;
    int facts;
    if (argc != 3) return kUsage;
    library = LoadLibraryA("EffectManager.dll");
    if (!library) return kNotLoaded;
    facts = Loaded("user32.dll", kUser32AtLoad) | Loaded("ole32.dll", kOle32AtLoad) |
            Loaded("shlwapi.dll", kShlwapiAtLoad);
    if (!JoinSandbox(argv[1], argv[2])) return kNoSandbox;
    generate = (GenerateObjectId)(void*)GetProcAddress(library, "QXGenerateObjectID");
    if (!generate) return kNoExport;
    if (generate(&kComponent, "probe", &id, TRUE) != 0) return kNoIdentifier;
    facts |= Loaded("ole32.dll", kOle32AfterNewIdentifier);
    FreeLibrary(library);
    ole32 = GetModuleHandleA("ole32.dll");
    if (ole32) {
        FreeLibrary(ole32);
        FreeLibrary(ole32);
    }
    return facts | Loaded("ole32.dll", kOle32PinnedAfterUnload);
}
