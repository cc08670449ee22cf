# Installation: the static libraries with their public headers as the CMake package
# Kolvane (target Kolvane::kolvane), a pkg-config file, the kolvane program, the module and
# the self-extractor stub when they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The one target consumers link: the control with everything below it.
add_library(kolvane INTERFACE)
target_link_libraries(kolvane INTERFACE kolvane_control)
set(kolvane_installed_libraries kolvane_control kolvane_archive kolvane_codec
    kolvane_codec_headers kolvane_automation kolvane_platform)
foreach(library kolvane ${kolvane_installed_libraries})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS kolvane ${kolvane_installed_libraries}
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

# The pkg-config file finds the prefix from its own folder, which lies deeper where the
# library folder is a multiarch one (lib/x86_64-linux-gnu).
file(RELATIVE_PATH KOLVANE_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
# The codecs' own pkg-config modules carry their flags: the file requires them.
set(KOLVANE_PC_REQUIRES zlib)
if(NOT WIN32)
  list(APPEND KOLVANE_PC_REQUIRES libcrypto)  # AES encryption
endif()
list(APPEND KOLVANE_PC_REQUIRES ${KOLVANE_CODEC_MODULES})
list(JOIN KOLVANE_PC_REQUIRES " " KOLVANE_PC_REQUIRES)
set(KOLVANE_PC_LIBS "")
if(KOLVANE_CODEC_BZIP2)
  set(KOLVANE_PC_LIBS " -lbz2")  # libbz2 has no pkg-config file of its own
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kolvane.pc.in ${PROJECT_BINARY_DIR}/kolvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kolvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The component module, for hosts that create the control by its ProgID.
if(TARGET kolvane_module)
  install(TARGETS kolvane_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kolvane)
endif()
# The self-extractor stub as a program of its own (MakeSFX carries its own copy).
if(TARGET kolvane_sfx_stub)
  install(TARGETS kolvane_sfx_stub RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kolvane)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/deb.cmake)
