# The self-extractor stub: a program of its own, built before the component and carried
# inside kolvane_control as bytes (platform/embedded_stub.h), which MakeSFX writes in front
# of an archive.
#
# It links the engine's static libraries, zlib's static library and the C++ runtime
# statically, so that a program made from it needs only the C library. In the sanitizer
# build the stub is sanitized like everything else (the tests run it, so its code is checked
# too); it then needs the sanitizer runtimes and only runs where they are installed.

find_library(KOLVANE_ZLIB_STATIC NAMES libz.a REQUIRED)

file(GLOB sfx_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/sfx/*.cpp)
if(WIN32)
  # On Windows the stub is a GUI program: the shared extraction with the dialogs, message
  # boxes and status lines of src/sfx/windows/ in place of the terminal's questions,
  # display and command line.
  enable_language(RC)
  list(FILTER sfx_sources EXCLUDE REGEX "/src/sfx/(main|display|prompts|options)\\.cpp$")
  file(GLOB sfx_windows_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/sfx/windows/*.cpp)
  list(APPEND sfx_sources ${sfx_windows_sources} ${PROJECT_SOURCE_DIR}/src/sfx/windows/stub.rc)
endif()
add_executable(kolvane_sfx_stub ${sfx_sources})
# zlib's static library comes before the shared one that kolvane_archive_zlib names, so its
# members are the ones linked; --as-needed then drops the unused shared library.
# The cryptographic seam without primitives comes before kolvane_platform for the same reason.
target_link_libraries(kolvane_sfx_stub PRIVATE kolvane_archive_zlib ${KOLVANE_STUB_CRYPTO} kolvane_platform
                      ${KOLVANE_ZLIB_STATIC})
if(WIN32)
  target_link_libraries(kolvane_sfx_stub PRIVATE user32 shell32 ole32)
  target_link_options(kolvane_sfx_stub PRIVATE -static -mwindows)
else()
  target_link_options(kolvane_sfx_stub PRIVATE -static-libstdc++ -static-libgcc
                      -Wl,--as-needed)
endif()
if(NOT KOLVANE_SANITIZE)
  target_link_options(kolvane_sfx_stub PRIVATE -s)  # the stub is carried; keep it small
endif()
set(KOLVANE_STUB_FILE ${PROJECT_BINARY_DIR}/sfx/kolvane-sfx-stub)
set_target_properties(kolvane_sfx_stub PROPERTIES
  OUTPUT_NAME kolvane-sfx-stub
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/sfx)

# On Windows the module carries the stub as a resource (src/com/), which the platform reads.
if(WIN32)
  set(KOLVANE_STUB_FILE ${PROJECT_BINARY_DIR}/sfx/kolvane-sfx-stub.exe)
  if(KOLVANE_TESTS)
    include(${PROJECT_SOURCE_DIR}/tests/sfx_windows/build.cmake)
  endif()
  return()
endif()
set(embedded_stub_source ${PROJECT_SOURCE_DIR}/src/sfx/embed/embedded_stub.cpp)
target_sources(kolvane_control PRIVATE ${embedded_stub_source})
set_source_files_properties(${embedded_stub_source} PROPERTIES
  COMPILE_DEFINITIONS "KOLVANE_STUB_PATH=\"${KOLVANE_STUB_FILE}\""
  OBJECT_DEPENDS ${KOLVANE_STUB_FILE})
add_dependencies(kolvane_control kolvane_sfx_stub)
