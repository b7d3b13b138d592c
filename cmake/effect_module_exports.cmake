# Fails unless MODULE exports every one of ENTRY_POINTS (comma-separated)
# under its plain name, as regsvr32 and the effect manager's tools look them
# up. A failed module is removed, so that the next build links it again
# instead of keeping a module that cannot be installed.
#
# usage: cmake -DOBJDUMP=... -DMODULE=x.dll -DENTRY_POINTS=a,b -P effect_module_exports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${MODULE})
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${status})")
endif()

# The names follow "[Ordinal/Name Pointer] Table" up to the next blank line.
set(exports "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start GREATER -1)
    string(SUBSTRING "${dump}" ${start} -1 table)
    string(REGEX REPLACE "\n[ \t]*\n.*" "" table "${table}")
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" export "${row}")
        list(APPEND exports "${export}")
    endforeach()
endif()

string(REPLACE "," ";" wanted "${ENTRY_POINTS}")
set(missing "")
foreach(entry IN LISTS wanted)
    if(NOT entry IN_LIST exports)
        # <EffectModule.h> declares only the two registration entry points.
        if(entry STREQUAL "DllRegisterServer" OR entry STREQUAL "DllUnregisterServer")
            set(hint "declare it with <EffectModule.h> (or extern \"C\" __declspec(dllexport) STDAPI) and define it")
        else()
            set(hint "declare it extern \"C\" __declspec(dllexport) (STDAPI for a COM entry point) and define it")
        endif()
        foreach(export IN LISTS exports)
            if(export MATCHES "^${entry}@[0-9]+$")
                set(hint "exported only as ${export}; link with -Wl,--kill-at")
            endif()
        endforeach()
        string(APPEND missing "\n  ${entry}: ${hint}")
    endif()
endforeach()
if(missing)
    file(REMOVE ${MODULE})
    message(FATAL_ERROR "${MODULE} does not export its entry points under their plain names:${missing}")
endif()
