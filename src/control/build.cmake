# The component module kolvane.so: the control, its operations and the automation layer
# compiled into one shared library that exports only the four module entry points (the
# version script keeps every other symbol inside). Their objects are built from the same
# sources as the static libraries, so the entry points and the class table, which nothing
# else references, are all in. On Windows the module is KOLVANE.OCX instead (src/com/).
if(WIN32)
  return()
endif()
get_target_property(kolvane_control_sources kolvane_control SOURCES)
get_target_property(kolvane_automation_sources kolvane_automation SOURCES)
add_library(kolvane_module SHARED ${kolvane_control_sources} ${kolvane_automation_sources})
target_include_directories(kolvane_module PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kolvane_module PRIVATE kolvane_archive kolvane_platform ZLIB::ZLIB)
set_target_properties(kolvane_module PROPERTIES
  OUTPUT_NAME kolvane PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/control/module_exports.map)
target_link_options(kolvane_module PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/control/module_exports.map -Wl,-Bsymbolic
  -Wl,--no-undefined)
