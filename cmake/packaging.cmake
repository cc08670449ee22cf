# Installation: the static libraries with their public headers as the CMake package
# Kolvane (target Kolvane::kolvane), a pkg-config file, the kolvane program, the module and
# the self-extractor stub when they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The one target consumers link: the control with everything below it.
add_library(kolvane INTERFACE)
target_link_libraries(kolvane INTERFACE kolvane_control)
target_include_directories(kolvane INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS kolvane kolvane_control kolvane_archive kolvane_automation kolvane_platform
        EXPORT KolvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/kolvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT KolvaneTargets NAMESPACE Kolvane::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kolvane)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KolvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KolvaneConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kolvane)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KolvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KolvaneConfig.cmake
              ${PROJECT_BINARY_DIR}/KolvaneConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kolvane)

configure_file(${PROJECT_SOURCE_DIR}/cmake/kolvane.pc.in ${PROJECT_BINARY_DIR}/kolvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kolvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
