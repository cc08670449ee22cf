# The big-file tests also list through the kolvane program.
add_dependencies(test_zip64_large kolvane_cli)
target_compile_definitions(test_zip64_large PRIVATE KOLVANE_PROGRAM="$<TARGET_FILE:kolvane_cli>")
