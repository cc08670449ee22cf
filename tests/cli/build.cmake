# The command-line tests run the kolvane program as a process.
add_dependencies(test_cli kolvane_cli)
target_compile_definitions(test_cli PRIVATE KOLVANE_PROGRAM="$<TARGET_FILE:kolvane_cli>")
