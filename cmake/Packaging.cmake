# cmake --install lays out bin/ (DLLs, runtime DLLs, executables), lib/ (import
# libraries, the CMake package with its toolchain file and the module helper,
# a pkg-config file) and include/EffectManager/ (public and framework headers),
# so a MinGW-built host does find_package(EffectManager) and links
# EffectManager::EffectManager, and a module author calls
# effectmanager_add_effect_module.
include(GNUInstallDirs)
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
# The toolchain file and the module helper travel with the package, so a
# module or host needs nothing of the source tree.
install(FILES ${CMAKE_BINARY_DIR}/EffectManagerConfig.cmake ${CMAKE_BINARY_DIR}/EffectManagerConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/toolchain-i686-mingw.cmake
              ${PROJECT_SOURCE_DIR}/cmake/EffectManagerModule.cmake
              ${PROJECT_SOURCE_DIR}/cmake/effect_module_exports.cmake
              ${PROJECT_SOURCE_DIR}/cmake/effect_module_version.rc.in
        DESTINATION ${qx_cmake_dir})

# For builds without CMake: pkg-config --cflags --libs EffectManager.
configure_file(${PROJECT_SOURCE_DIR}/cmake/EffectManager.pc.in ${CMAKE_BINARY_DIR}/EffectManager.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/EffectManager.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
