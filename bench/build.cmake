# Benchmarks: each bench/<name>_bench.cpp is one Google Benchmark program, <name>_bench,
# linked with the other bench/*.cpp files (shared corpus and helpers).
find_package(benchmark REQUIRED)
file(GLOB bench_programs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*_bench.cpp)
file(GLOB bench_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
list(REMOVE_ITEM bench_sources ${bench_programs})
foreach(program ${bench_programs})
  get_filename_component(name ${program} NAME_WE)
  add_executable(${name} ${program} ${bench_sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE kolvane_control benchmark::benchmark_main)
  # The command line, for benchmarks that time it against other tools' command lines.
  if(TARGET kolvane_cli)
    target_compile_definitions(${name} PRIVATE KOLVANE_PROGRAM="$<TARGET_FILE:kolvane_cli>")
    add_dependencies(${name} kolvane_cli)
  endif()
endforeach()
