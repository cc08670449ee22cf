# The kolvane command-line program.
include(GNUInstallDirs)
file(GLOB kolvane_cli_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/cli/*.cpp)
add_executable(kolvane_cli ${kolvane_cli_sources})
set_target_properties(kolvane_cli PROPERTIES OUTPUT_NAME kolvane)
target_link_libraries(kolvane_cli PRIVATE kolvane_control)
target_compile_definitions(kolvane_cli PRIVATE KOLVANE_VERSION="${PROJECT_VERSION}")
install(TARGETS kolvane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page kolvane(1), built to roff from its scdoc source, and the bash completion.
find_program(KOLVANE_SCDOC scdoc)
if(KOLVANE_SCDOC)
  set(kolvane_man ${PROJECT_BINARY_DIR}/kolvane.1)
  add_custom_command(OUTPUT ${kolvane_man}
    COMMAND ${KOLVANE_SCDOC} < ${PROJECT_SOURCE_DIR}/src/cli/man/kolvane.1.scd > ${kolvane_man}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/cli/man/kolvane.1.scd
    COMMENT "Building the manual page kolvane(1)" VERBATIM)
  add_custom_target(kolvane_man ALL DEPENDS ${kolvane_man})
  install(FILES ${kolvane_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual page kolvane(1) is not built")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/cli/completion/kolvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kolvane)
