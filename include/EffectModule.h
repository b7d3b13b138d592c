/**
 * @file EffectModule.h
 * @brief What an effect module includes: its self-registration entry points,
 *        marked for export, and the registration of a framework effect.
 *
 * An effect module is a DLL holding one or more framework filter classes
 * (classes derived from ambrel::CFilter, made known to the framework by a
 * static ambrel::ObjectFactoryClass). It installs itself with
 * DllRegisterServer: a component record in the category "CATEGORY_Effect"
 * that names the module file, and the framework class name ("Class Name")
 * that the effect manager asks the framework for. DllUnregisterServer takes
 * it all out again.
 *
 * Build the module with effectmanager_add_effect_module() of the installed
 * CMake package: it links the module with --kill-at, so that the entry
 * points declared here are exported as "DllRegisterServer", the name
 * regsvr32 and qxreg look up, and not as "DllRegisterServer@0".
 *
 * regsvr32 and installers read the entry points' result as an HRESULT, so a
 * module returns effectmanager::RegistrationResult() of the library's result
 * code: S_OK for ::QXINTRFC_OK, a COM failure carrying the code otherwise.
 *
 * The functions here are inline: they are part of the module that includes
 * the header and add nothing to the exports of EffectManager.dll.
 */
#ifndef EFFECTMODULE_H
#define EFFECTMODULE_H

#include "QXServices.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief Installs the module's effects; defined by the module.
 *
 * Declared here with dllexport so that the module's definition is exported.
 * Return effectmanager::RegistrationResult() of the registration's
 * ::QXINTRFCRESULT: regsvr32 and installers take any value that is not a COM
 * failure for success, and the library's failure codes are positive.
 * (EffectManager.dll's own DllRegisterServer returns its codes unchanged, as
 * the product's installers expect of it.)
 */
__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer(void);
/**
 * @brief Removes what DllRegisterServer installed; defined by the module.
 *        Its result, too, is effectmanager::RegistrationResult() of the code.
 */
__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer(void);

#ifdef __cplusplus
}

/** The linker's symbol at the start of the module's own image. */
extern "C" IMAGE_DOS_HEADER __ImageBase;

/** @brief Helpers for module and host authors, compiled into their own code. */
namespace effectmanager {

/** @brief The registry category that the effect manager lists. */
constexpr const char kEffectCategory[] = "CATEGORY_Effect";

/**
 * @brief The first HRESULT of a failed registration: severity error,
 *        FACILITY_ITF, code 0x200. A failure carries the library's result code
 *        added to it, above the codes COM itself defines in FACILITY_ITF.
 */
constexpr HRESULT kRegistrationFailureBase = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200);

/**
 * @brief The result for DllRegisterServer or DllUnregisterServer to return:
 *        S_OK for ::QXINTRFC_OK, `0x80040200 | code` for a failure code.
 *
 * regsvr32 and installers then report a failed registration as one (with
 * the plain code, 13 say, they report success), and the library's code is
 * still there for effectmanager::RegistrationCode() to read back.
 *
 * @param code the result of the registration, e.g. of
 *             RegisterFrameworkEffect() or QXRegisterServer().
 * @return S_OK, or a COM failure (FAILED() is true): `0x80040200 | code`
 *         for codes 1 to 0x1FF, E_UNEXPECTED for a value outside that range,
 *         which no registration gives.
 */
constexpr HRESULT RegistrationResult(QXINTRFCRESULT code) {
    return code == QXINTRFC_OK ? S_OK
           : code > 0 && code < 0x200
               ? static_cast<HRESULT>(static_cast<unsigned long>(kRegistrationFailureBase) | static_cast<unsigned long>(code))
               : E_UNEXPECTED;
}

/**
 * @brief The library's result code that a module's DllRegisterServer or
 *        DllUnregisterServer gave through RegistrationResult().
 * @param result the entry point's result.
 * @param code   receives ::QXINTRFC_OK for S_OK, the code for a failure made
 *               by RegistrationResult(); left as it was otherwise.
 * @return true when @p result is S_OK or a failure made by
 *         RegistrationResult(); false for any other value (another HRESULT,
 *         or a module that returns the plain code).
 */
inline bool RegistrationCode(HRESULT result, QXINTRFCRESULT* code) {
    const unsigned long value = static_cast<unsigned long>(result);
    const unsigned long base = static_cast<unsigned long>(kRegistrationFailureBase);
    if (result != S_OK && (value <= base || value >= base + 0x200)) return false;
    if (code) *code = static_cast<QXINTRFCRESULT>(result == S_OK ? 0 : value - base);
    return true;
}

/**
 * @brief The handle of the module that calls this: the DLL itself when called
 *        from a DLL's code, so no DllMain is needed to learn it.
 */
inline HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

/**
 * @brief Installs a framework filter class as an effect.
 *
 * Registers the component in "CATEGORY_Effect" with QXRegisterServer (its
 * friendly name, and "File" set to the module's path), then writes
 * "Class Name" into the component key: the framework class name under which
 * the module's ObjectFactoryClass is known, which the effect manager creates
 * when a host asks for the effect's filter. If writing "Class Name" fails,
 * the component record is removed again, so a failed registration leaves
 * nothing behind.
 *
 * @param classId      the effect's class identifier, fixed for the effect's
 *                     whole life (hosts store it).
 * @param friendlyName the name hosts show; not null.
 * @param className    the factory name of the filter class; not null.
 * @param module       the module to record as "File"; by default the module
 *                     whose code calls this.
 * @return ::QXINTRFC_OK, or the first failure: the results of
 *         QXRegisterServer (::QXINTRFC_INVALID_ARGUMENT,
 *         ::QXINTRFC_REGISTRY_ERROR, ::QXINTRFC_ACCESS_DENIED ...), of
 *         QXQueryRegistrySubKeyNameForComponent and of
 *         QXSetRegistryStringValueData. ::QXINTRFC_INVALID_ARGUMENT also for a
 *         null @p className.
 */
inline QXINTRFCRESULT RegisterFrameworkEffect(REFCLSID classId, const char* friendlyName, const char* className,
                                              HMODULE module = ThisModule()) {
    if (!className) return QXINTRFC_INVALID_ARGUMENT;
    QXINTRFCRESULT result = QXRegisterServer(module, classId, friendlyName, kEffectCategory, nullptr, nullptr);
    if (result != QXINTRFC_OK) return result;
    char keyPath[1024];
    DWORD needed = 0;
    result = QXQueryRegistrySubKeyNameForComponent(classId, keyPath, sizeof keyPath, &needed);
    if (result == QXINTRFC_OK) result = QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, keyPath, "Class Name", className);
    if (result != QXINTRFC_OK) QXUnregisterServer(classId, kEffectCategory, nullptr, nullptr);
    return result;
}

/**
 * @brief Removes an effect installed by RegisterFrameworkEffect: its entry in
 *        "CATEGORY_Effect" and its component key with everything in it.
 * @return the result of QXUnregisterServer.
 */
inline QXINTRFCRESULT UnregisterEffect(REFCLSID classId) {
    return QXUnregisterServer(classId, kEffectCategory, nullptr, nullptr);
}

}  // namespace effectmanager

#endif /* __cplusplus */

#endif /* EFFECTMODULE_H */
