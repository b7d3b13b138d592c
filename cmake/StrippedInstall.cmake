# What is installed is stripped: the DLLs, executables and runtime DLLs of
# bin/ lose their debug sections, which a host would otherwise map on every
# load (the shipped libstdc++-6.dll is 21 MB with them, 2 MB without). The
# build tree (build/bin) keeps them for developers. Two extra components,
# installed only when named: "demo" (the sample effects, for make demo) and
# "fxbench_load" (the load benchmark's trivial modules and timer).
option(QX_STRIP_INSTALLED "Strip the binaries that cmake --install lays out" ON)

# Strips bin/NAME of the install prefix when the component is installed.
function(qx_install_stripped name component)
    if(NOT QX_STRIP_INSTALLED OR NOT CMAKE_STRIP)
        return()
    endif()
    set(args)
    if(component)
        set(args COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
                  RESULT_VARIABLE qx_strip_result)
                  if(qx_strip_result)
                      message(FATAL_ERROR \"cannot strip ${name}\")
                  endif()" ${args})
endfunction()

foreach(t ${qx_installed_targets} qxreg)
    if(TARGET ${t})
        qx_install_stripped($<TARGET_FILE_NAME:${t}> "")
    endif()
endforeach()
foreach(runtime ${QX_RUNTIME_DLLS})
    get_filename_component(runtime_name ${runtime} NAME)
    qx_install_stripped(${runtime_name} "")
endforeach()

foreach(t SampleGainFilter SampleEchoFilter)
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT demo EXCLUDE_FROM_ALL)
    qx_install_stripped($<TARGET_FILE_NAME:${t}> demo)
endforeach()

foreach(t fxbench_trivial_module fxbench_plain_module fxbench_load_timer)
    if(TARGET ${t})
        install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT fxbench_load EXCLUDE_FROM_ALL)
        qx_install_stripped($<TARGET_FILE_NAME:${t}> fxbench_load)
    endif()
endforeach()
