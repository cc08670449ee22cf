# The component module: the control and everything it uses in one shared library, exporting
# only the four module entry points. Hosts load it by the path the registry store records.
add_library(kolvane_module SHARED ${PROJECT_SOURCE_DIR}/src/control/module_exports.map)
set_target_properties(kolvane_module PROPERTIES
  OUTPUT_NAME kolvane PREFIX "" LINKER_LANGUAGE CXX
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# Whole archives: the exports and the class table's entries are referenced by nothing else.
target_link_libraries(kolvane_module PRIVATE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,kolvane_control,kolvane_automation>"
  kolvane_archive kolvane_platform ZLIB::ZLIB)
target_link_options(kolvane_module PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/control/module_exports.map -Wl,-Bsymbolic)
set_property(TARGET kolvane_module APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/control/module_exports.map)
