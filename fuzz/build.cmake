# libFuzzer targets: every fuzz/*_fuzz.cpp becomes a program of the same name. Needs clang;
# scripts/fuzz.sh configures build-fuzz with it, together with KOLVANE_SANITIZE for ASan and
# UBSan. The libraries get coverage instrumentation so the fuzzer can steer. Targets named
# control_* drive the control and link it, with the other fuzz/*.cpp files (their sandbox);
# the others link the engine alone.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KOLVANE_FUZZ needs clang (libFuzzer)")
endif()

foreach(library kolvane_archive kolvane_platform kolvane_control kolvane_automation)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
file(GLOB fuzz_helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
list(REMOVE_ITEM fuzz_helpers ${fuzz_sources})
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  if(name MATCHES "^control_")
    add_executable(${name} ${source} ${fuzz_helpers})
    target_link_libraries(${name} PRIVATE kolvane_control)
  else()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE kolvane_archive)
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
