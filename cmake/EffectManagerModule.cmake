# Building effect modules: filter modules that the effect manager loads and
# that install themselves with DllRegisterServer (regsvr32, qxreg regserver).
#
#   effectmanager_add_effect_module(NAME
#       SOURCES source.cc ...
#       [DESCRIPTION "text"]        FileDescription of the version resource
#       [VERSION 1.2.3]             default: the project's version, else 1.0.0
#       [COMPANY "text"]            CompanyName of the version resource
#       [PRODUCT "text"]            ProductName, default: the project's name
#       [ENTRY_POINTS name ...])    default: DllRegisterServer DllUnregisterServer
#
# makes NAME.dll, a module linked to EffectManager.dll and the framework
# (VemCore.vem, VemGrph.vem), with a VERSIONINFO resource, whose __stdcall
# exports carry their plain names. It is a module of the toolchain's
# architecture, linked to the package of that architecture (find_package
# passes over a package of another pointer size): a module for 32-bit and
# 64-bit hosts is built twice, once in a build folder per toolchain file. Plain dllexport of a __stdcall function
# exports "DllRegisterServer@0", which neither regsvr32 (exit code 4) nor
# qxreg can find; so the module is linked with --kill-at, and after each link
# its export table is read: a module that does not export every one of
# ENTRY_POINTS under its plain name fails the build, naming what is missing.
#
# Declare DllRegisterServer and DllUnregisterServer by including
# <EffectModule.h>, which marks them for export, and define them in one source
# file of the module. Other ENTRY_POINTS (a COM server's DllGetClassObject and
# DllCanUnloadNow, say) the module declares itself, extern "C" and dllexport.

set(_effectmanager_module_dir ${CMAKE_CURRENT_LIST_DIR})

# The version resource needs the resource compiler of the toolchain.
get_property(_effectmanager_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(NOT "RC" IN_LIST _effectmanager_languages)
    enable_language(RC)
endif()
unset(_effectmanager_languages)

function(effectmanager_add_effect_module name)
    cmake_parse_arguments(M "" "DESCRIPTION;VERSION;COMPANY;PRODUCT" "SOURCES;ENTRY_POINTS" ${ARGN})
    if(NOT M_SOURCES)
        message(FATAL_ERROR "effectmanager_add_effect_module(${name}): no SOURCES")
    endif()
    if(M_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "effectmanager_add_effect_module(${name}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT M_ENTRY_POINTS)
        set(M_ENTRY_POINTS DllRegisterServer DllUnregisterServer)
    endif()
    if(NOT M_VERSION)
        if(PROJECT_VERSION)
            set(M_VERSION ${PROJECT_VERSION})
        else()
            set(M_VERSION 1.0.0)
        endif()
    endif()
    if(NOT DEFINED M_DESCRIPTION)
        set(M_DESCRIPTION "${name}")
    endif()
    if(NOT DEFINED M_PRODUCT)
        set(M_PRODUCT "${PROJECT_NAME}")
    endif()

    # A loadable module: no import library, nothing links against it.
    add_library(${name} MODULE ${M_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll")
    target_link_libraries(${name} PRIVATE EffectManager::EffectManager)
    target_link_options(${name} PRIVATE -Wl,--kill-at)

    # VERSIONINFO wants four numbers.
    string(REGEX MATCHALL "[0-9]+" numbers "${M_VERSION}")
    list(APPEND numbers 0 0 0 0)
    list(SUBLIST numbers 0 4 numbers)
    list(JOIN numbers "," EM_VERSION_NUMBERS)
    set(EM_VERSION_TEXT "${M_VERSION}")
    set(EM_DESCRIPTION "${M_DESCRIPTION}")
    set(EM_COMPANY "${M_COMPANY}")
    set(EM_PRODUCT "${M_PRODUCT}")
    set(EM_NAME "${name}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    configure_file(${_effectmanager_module_dir}/effect_module_version.rc.in ${rc} @ONLY)
    target_sources(${name} PRIVATE ${rc})

    if(NOT CMAKE_OBJDUMP)
        find_program(CMAKE_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump
                     ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump objdump)
    endif()
    list(JOIN M_ENTRY_POINTS "," entry_points)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:${name}>
                -DENTRY_POINTS=${entry_points} -P ${_effectmanager_module_dir}/effect_module_exports.cmake
        VERBATIM)
endfunction()
