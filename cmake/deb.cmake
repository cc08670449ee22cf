# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr
# makes kolvane_<version>_amd64.deb from everything the build installs (scripts/package.sh
# does it all). Library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kolvane)
set(CPACK_PACKAGE_VENDOR "Kolvane developers")
set(CPACK_PACKAGE_CONTACT "Kolvane developers <developers@kolvane.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIP archive component, command line and Python module")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Kolvane reads, writes, encrypts and extracts ZIP archives and makes
self-extracting programs. The package holds the kolvane command line with
its manual page and bash completion, the C++ library with its headers,
CMake package and pkg-config file, the component module for hosts that
create the control by name, and the Python module kolvane.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The headers and static libraries need the development files of what they link (zlib and
# the codecs the build found, libcrypto), the Python module the interpreter it was built for.
set(recommends "zlib1g-dev, libssl-dev, pkgconf")
if("libdeflate" IN_LIST KOLVANE_CODEC_MODULES)
  string(APPEND recommends ", libdeflate-dev")
endif()
if("libisal" IN_LIST KOLVANE_CODEC_MODULES)
  string(APPEND recommends ", libisal-dev")
endif()
foreach(pair "liblzma;liblzma-dev" "libzstd;libzstd-dev")
  list(GET pair 0 module)
  list(GET pair 1 package)
  if(module IN_LIST KOLVANE_CODEC_MODULES)
    string(APPEND recommends ", ${package}")
  endif()
endforeach()
if(KOLVANE_CODEC_BZIP2)
  string(APPEND recommends ", libbz2-dev")
endif()
if(TARGET kolvane_python)
  string(APPEND recommends ", python3 (>= ${KOLVANE_PYTHON_VERSION}~)"
         ", python3 (<< ${KOLVANE_PYTHON_VERSION}.99)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")

# What Debian asks of every package: the copyright, a changelog (compressed as dpkg wants
# it) and the overrides of lintian's checks that do not apply.
set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kolvane)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${docdir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/changelog)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${docdir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kolvane)

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/compress_manuals.cmake)

include(CPack)
