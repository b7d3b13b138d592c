# cmake --install lays out bin/ (DLLs, runtime DLLs, executables), lib/ (import
# libraries), include/ and a package config, so a MinGW-built host does
# find_package(EffectManager) and links EffectManager::EffectManager.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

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
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET qxreg)
    install(TARGETS qxreg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${QX_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The framework contract's headers sit beside the public ones once installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/effects/framework/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(qx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/EffectManager)
install(EXPORT EffectManagerTargets NAMESPACE EffectManager:: DESTINATION ${qx_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/EffectManagerConfig.cmake.in
    ${CMAKE_BINARY_DIR}/EffectManagerConfig.cmake INSTALL_DESTINATION ${qx_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/EffectManagerConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/EffectManagerConfig.cmake ${CMAKE_BINARY_DIR}/EffectManagerConfigVersion.cmake
        DESTINATION ${qx_cmake_dir})
