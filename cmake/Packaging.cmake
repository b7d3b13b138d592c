# cmake --install lays out bin/ (DLLs, runtime DLLs, executables), lib/ (import
# libraries, the CMake package with its toolchain file and the module helper,
# a pkg-config file), include/EffectManager/ (public and framework headers) and
# share/doc/EffectManager/ (reference, guides, samples: docs/ and samples/
# install them), so a MinGW-built host does find_package(EffectManager) and
# links EffectManager::EffectManager, and a module author calls
# effectmanager_add_effect_module. Nothing installed names this build tree or
# the compiler's folders: the tree works wherever it is copied or unpacked.
# "make package" zips it (CPack, below) as the SDK archive.
#
# One tree, one archive, one architecture: the 32-bit and the x64 tree each
# make their own, with their own toolchain file, as the platform keeps 32- and
# 64-bit components apart. The two could not share a bin/ anyway (the DLLs
# and the runtime DLLs have the same names in both), and the toolchain file
# that picks the architecture is named before any package is found. The
# version file refuses a package of another pointer size, so with both
# archives on CMAKE_PREFIX_PATH find_package takes the toolchain's.
include(CMakePackageConfigHelpers)
# QX_INSTALL_HEADER_DIR (include/EffectManager) is set by the top level, which
# names it in the targets' install interface too.

set(qx_installed_targets EffectManager)
foreach(t VemCore VemGrph)
    if(TARGET ${t})
        list(PREPEND qx_installed_targets ${t})
    endif()
endforeach()

install(TARGETS ${qx_installed_targets} EXPORT EffectManagerTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${QX_INSTALL_HEADER_DIR})
if(TARGET qxreg)
    install(TARGETS qxreg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${QX_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${QX_INSTALL_HEADER_DIR})
# The framework contract's headers sit beside the public ones once installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/effects/framework/ DESTINATION ${QX_INSTALL_HEADER_DIR}
        FILES_MATCHING PATTERN "*.h")

set(qx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/EffectManager)
install(EXPORT EffectManagerTargets NAMESPACE EffectManager:: DESTINATION ${qx_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/EffectManagerConfig.cmake.in
    ${CMAKE_BINARY_DIR}/EffectManagerConfig.cmake INSTALL_DESTINATION ${qx_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/EffectManagerConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
# The toolchain file this tree was built with and the module helper travel
# with the package, so a module or host needs nothing of the source tree: it
# names the file itself (-DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/EffectManager/
# toolchain-i686-mingw.cmake, or toolchain-x86_64-mingw.cmake in the x64
# package), since a package is found only after the toolchain was chosen.
if(CMAKE_TOOLCHAIN_FILE)
    install(FILES ${CMAKE_TOOLCHAIN_FILE} DESTINATION ${qx_cmake_dir})
endif()
install(FILES ${CMAKE_BINARY_DIR}/EffectManagerConfig.cmake ${CMAKE_BINARY_DIR}/EffectManagerConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/EffectManagerModule.cmake
              ${PROJECT_SOURCE_DIR}/cmake/effect_module_exports.cmake
              ${PROJECT_SOURCE_DIR}/cmake/effect_module_version.rc.in
        DESTINATION ${qx_cmake_dir})

# The README and the pkg-config file say whose archive it is, and the README
# which archive serves the other architecture.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QX_ARCHITECTURE_WORDS "64-bit")
    set(QX_OTHER_ARCHITECTURE_WORDS "32-bit")
    set(QX_OTHER_PROCESSOR i686)
    set(QX_REGSVR32 "C:\\Windows\\System32\\regsvr32.exe")
else()
    set(QX_ARCHITECTURE_WORDS "32-bit")
    set(QX_OTHER_ARCHITECTURE_WORDS "64-bit")
    set(QX_OTHER_PROCESSOR x86_64)
    set(QX_REGSVR32 "C:\\Windows\\SysWOW64\\regsvr32.exe")
endif()

# For builds without CMake: pkg-config --cflags --libs EffectManager.
configure_file(${PROJECT_SOURCE_DIR}/cmake/EffectManager.pc.in ${CMAKE_BINARY_DIR}/EffectManager.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/EffectManager.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The SDK archive: "make package" (cpack) zips the install tree, with a short
# README.txt at its top, into build/package/EffectManager-SDK-VERSION-PROCESSOR.zip
# (PROCESSOR i686 or x86_64). The README goes only into the archive, not into
# every prefix installed to.
get_filename_component(QX_CXX_COMPILER_NAME "${CMAKE_CXX_COMPILER}" NAME)
get_filename_component(QX_TOOLCHAIN_FILE_NAME "${CMAKE_TOOLCHAIN_FILE}" NAME)
configure_file(${PROJECT_SOURCE_DIR}/cmake/sdk_readme.txt.in ${CMAKE_BINARY_DIR}/sdk/README.txt @ONLY)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME EffectManager-SDK)
set(CPACK_PACKAGE_VENDOR Lorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME EffectManager-SDK-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# build/sdk holds the README alone; its content goes to the archive's top.
set(CPACK_INSTALLED_DIRECTORIES ${CMAKE_BINARY_DIR}/sdk .)
include(CPack)
