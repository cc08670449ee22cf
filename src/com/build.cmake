# KOLVANE.OCX, the Windows in-process server: the control, its operations and the automation
# layer with the COM server of src/com/ and the resources (type library compiled by widl,
# icon, toolbox bitmap, string, About dialog, version block, the self-extractor stub).
if(NOT WIN32)
  return()
endif()
enable_language(RC)

# The type library's layout follows the module's pointer size (its key under TypeLib is win32
# or win64).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(widl_arch --win64)
  set(wine_dlls x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(widl_arch --win32)
  set(wine_dlls i386-linux-gnu/wine/i386-windows)
endif()
find_program(KOLVANE_WIDL NAMES ${KOLVANE_MINGW_TRIPLE}-widl widl REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(com_generated ${PROJECT_BINARY_DIR}/com)
file(MAKE_DIRECTORY ${com_generated})
set(KOLVANE_TLB ${com_generated}/kolvane.tlb)
set(KOLVANE_ICO ${com_generated}/kolvane.ico)
set(KOLVANE_BMP ${com_generated}/toolbox.bmp)
set(KOLVANE_STUB ${KOLVANE_STUB_FILE})

# widl finds oaidl.idl and ocidl.idl in Wine's headers and stdole2.tlb among Wine's DLLs.
set(KOLVANE_WINE_INCLUDE /usr/include/wine/wine/windows CACHE PATH "Wine's IDL files")
set(KOLVANE_WINE_TLB_DIR /usr/lib/${wine_dlls} CACHE PATH
    "The folder of Wine's stdole2.tlb")
add_custom_command(OUTPUT ${KOLVANE_TLB}
  COMMAND ${KOLVANE_WIDL} ${widl_arch} -I${KOLVANE_WINE_INCLUDE} -L${KOLVANE_WINE_TLB_DIR}
          -t -T ${KOLVANE_TLB} ${PROJECT_SOURCE_DIR}/src/resources/kolvane.idl
  DEPENDS ${PROJECT_SOURCE_DIR}/src/resources/kolvane.idl
  COMMENT "Compiling the type library")
add_custom_command(OUTPUT ${KOLVANE_ICO} ${KOLVANE_BMP}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/src/resources/make_images.py
          ${PROJECT_SOURCE_DIR}/src/resources/kolvane_icon.h ${KOLVANE_ICO} ${KOLVANE_BMP}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/resources/make_images.py
          ${PROJECT_SOURCE_DIR}/src/resources/kolvane_icon.h
  COMMENT "Drawing icon 1 and bitmap 1")
configure_file(${PROJECT_SOURCE_DIR}/src/resources/kolvane.rc.in ${com_generated}/kolvane.rc @ONLY)
set_source_files_properties(${com_generated}/kolvane.rc PROPERTIES
  OBJECT_DEPENDS "${KOLVANE_TLB};${KOLVANE_ICO};${KOLVANE_BMP};${KOLVANE_STUB}")

file(GLOB com_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/com/*.cpp)
get_target_property(kolvane_control_sources kolvane_control SOURCES)
get_target_property(kolvane_automation_sources kolvane_automation SOURCES)
# The module's entry points are the COM server's, not those of the Linux module.
list(FILTER kolvane_automation_sources EXCLUDE REGEX "/module_exports\\.cpp$")
add_library(kolvane_ocx SHARED ${com_sources} ${kolvane_control_sources}
            ${kolvane_automation_sources} ${com_generated}/kolvane.rc
            ${PROJECT_SOURCE_DIR}/src/com/kolvane.def)
add_dependencies(kolvane_ocx kolvane_sfx_stub)
target_include_directories(kolvane_ocx PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kolvane_ocx PRIVATE kolvane_archive kolvane_platform
                      oleaut32 ole32 uuid advapi32 user32 gdi32 bcrypt)
target_link_options(kolvane_ocx PRIVATE -static -s)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # 32-bit stdcall functions carry an @size suffix: the plain names of kolvane.def are theirs
  # (stdcall fixup), and the module exports them without it.
  target_link_options(kolvane_ocx PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
endif()
set_target_properties(kolvane_ocx PROPERTIES
  OUTPUT_NAME KOLVANE PREFIX "" SUFFIX ".OCX"
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
