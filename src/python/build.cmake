# The Python module: the package kolvane (src/python/kolvane/) around the extension
# kolvane._kolvane, laid out in the build tree as <build>/python/kolvane/ and installed into
# the system interpreter's module folder. KOLVANE_PYTHON: AUTO builds it when pybind11 and
# the Python headers are there, ON requires them, OFF leaves it out.
set(KOLVANE_PYTHON AUTO CACHE STRING "Build the Python module (AUTO, ON or OFF)")
set_property(CACHE KOLVANE_PYTHON PROPERTY STRINGS AUTO ON OFF)

if(NOT KOLVANE_PYTHON STREQUAL "OFF" AND NOT CMAKE_CROSSCOMPILING)
  # Debian's interpreter unless another is named: the module is for the python3 that a
  # Debian machine runs, not for one found first on PATH.
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3)
  endif()
  if(KOLVANE_PYTHON STREQUAL "ON")
    find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)
    find_package(pybind11 CONFIG REQUIRED)
  else()
    find_package(Python 3 QUIET COMPONENTS Interpreter Development.Module)
    if(Python_FOUND)
      find_package(pybind11 CONFIG QUIET)
    endif()
  endif()
endif()

if(TARGET pybind11::module AND Python_FOUND)
  include(GNUInstallDirs)
  set(kolvane_python_dir ${PROJECT_BINARY_DIR}/python/kolvane)
  file(GLOB kolvane_python_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/python/*.cpp)
  pybind11_add_module(kolvane_python MODULE NO_EXTRAS ${kolvane_python_sources})
  target_link_libraries(kolvane_python PRIVATE kolvane_control)
  target_compile_definitions(kolvane_python PRIVATE KOLVANE_VERSION="${PROJECT_VERSION}")
  set_target_properties(kolvane_python PROPERTIES
    OUTPUT_NAME _kolvane LIBRARY_OUTPUT_DIRECTORY ${kolvane_python_dir})
  file(GLOB kolvane_python_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/python/kolvane/*.py)
  foreach(file ${kolvane_python_files})
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${kolvane_python_dir}/${name} COPYONLY)
  endforeach()

  # Debian's interpreter looks in /usr/lib/python3/dist-packages for the system's modules
  # and in <prefix>/lib/python3.N/dist-packages for others (/usr/local among them).
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(python_default_dir lib/python3/dist-packages)
  else()
    set(python_default_dir
        lib/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/dist-packages)
  endif()
  set(KOLVANE_PYTHON_INSTALL_DIR ${python_default_dir} CACHE STRING
      "Where the Python package kolvane is installed, below the prefix")
  install(TARGETS kolvane_python LIBRARY DESTINATION ${KOLVANE_PYTHON_INSTALL_DIR}/kolvane)
  install(FILES ${kolvane_python_files} DESTINATION ${KOLVANE_PYTHON_INSTALL_DIR}/kolvane)

  if(KOLVANE_TESTS AND NOT KOLVANE_SANITIZE)
    # The Python tests, against the module in the build tree (the sanitizers' runtime would
    # have to be loaded into the interpreter first, so that build leaves them out). They run
    # from their own folder: in the build folder, the component module kolvane.so would be
    # taken for the package.
    enable_testing()
    add_test(NAME python_module
             COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider
                     ${PROJECT_SOURCE_DIR}/tests/python
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/python)
    set_tests_properties(python_module PROPERTIES
      ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python"
      TIMEOUT 600)
  endif()
endif()
