# The kolvane command-line program.
include(GNUInstallDirs)
file(GLOB kolvane_cli_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/cli/*.cpp)
add_executable(kolvane_cli ${kolvane_cli_sources})
set_target_properties(kolvane_cli PROPERTIES OUTPUT_NAME kolvane)
target_link_libraries(kolvane_cli PRIVATE kolvane_control)
target_compile_definitions(kolvane_cli PRIVATE KOLVANE_VERSION="${PROJECT_VERSION}")
install(TARGETS kolvane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
