# The driver of the Windows stub's dialogs (run by tests/sfx_windows/run.sh under Wine).
add_executable(kolvane_stub_driver ${PROJECT_SOURCE_DIR}/tests/sfx_windows/driver/stub_driver.cpp)
target_link_libraries(kolvane_stub_driver PRIVATE user32)
target_link_options(kolvane_stub_driver PRIVATE -municode)
set_target_properties(kolvane_stub_driver PROPERTIES
  OUTPUT_NAME stub_driver
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/sfx)
