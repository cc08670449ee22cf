# libFuzzer targets: every fuzz/*_fuzz.cpp becomes a program of the same name. Needs clang;
# scripts/fuzz.sh configures build-fuzz with it, together with KOLVANE_SANITIZE for ASan and
# UBSan. The engine's libraries get coverage instrumentation so the fuzzer can steer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KOLVANE_FUZZ needs clang (libFuzzer)")
endif()

foreach(library kolvane_archive kolvane_platform)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE kolvane_archive)
endforeach()
