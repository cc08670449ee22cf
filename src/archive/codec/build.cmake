# Codecs besides zlib: each one serves where the build finds it and its option is on;
# without them zlib does all the work (the Windows build keeps zlib alone).
if(WIN32)
  set(kolvane_codecs_default OFF)  # not cross-built: the Windows module keeps zlib alone
else()
  set(kolvane_codecs_default ON)
endif()
option(KOLVANE_WITH_LIBDEFLATE "Deflate entries up to 8 MiB with libdeflate when it is found"
       ${kolvane_codecs_default})
option(KOLVANE_WITH_ISAL "Inflate and compute CRC-32 with ISA-L when it is found"
       ${kolvane_codecs_default})

find_package(PkgConfig QUIET)
set(KOLVANE_CODEC_LIBS "")

# kolvane_codec(<option> <pkg-config module> <library name> <header> <definition>)
function(kolvane_codec option module library header definition)
  if(NOT ${option})
    return()
  endif()
  set(hints "")
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(${definition}_PC QUIET ${module})
    set(hints ${${definition}_PC_LIBRARY_DIRS})
  endif()
  find_library(${definition}_LIBRARY NAMES ${library} HINTS ${hints})
  find_path(${definition}_INCLUDE NAMES ${header})
  if(${definition}_LIBRARY AND ${definition}_INCLUDE)
    message(STATUS "Kolvane codec: ${module} (${${definition}_LIBRARY})")
    target_compile_definitions(kolvane_archive PRIVATE ${definition})
    target_include_directories(kolvane_archive PRIVATE ${${definition}_INCLUDE})
    target_link_libraries(kolvane_archive PRIVATE ${library})
    set(KOLVANE_CODEC_LIBS "${KOLVANE_CODEC_LIBS} -l${library}" PARENT_SCOPE)
  else()
    message(STATUS "Kolvane codec: ${module} not found, zlib serves in its place")
  endif()
endfunction()

kolvane_codec(KOLVANE_WITH_LIBDEFLATE libdeflate deflate libdeflate.h KOLVANE_HAVE_LIBDEFLATE)
kolvane_codec(KOLVANE_WITH_ISAL libisal isal isa-l/igzip_lib.h KOLVANE_HAVE_ISAL)

# The further compression methods, each read and written where its library is found; a
# build without one names the method as not in this build. Debian has none of them for
# mingw, so the Windows module is built without them (pkg-config looks in the target's
# folders only, never at the build machine's libraries).
option(KOLVANE_WITH_BZIP2 "Read and write BZip2 entries with libbz2 when it is found" ON)
option(KOLVANE_WITH_LZMA "Read and write LZMA and XZ entries with liblzma when it is found" ON)
option(KOLVANE_WITH_ZSTD "Read and write Zstandard entries with libzstd when it is found" ON)
if(CMAKE_CROSSCOMPILING AND CMAKE_FIND_ROOT_PATH)
  set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# kolvane_method_library(<option> <definition> <imported target> <library name>)
function(kolvane_method_library option definition target library)
  if(TARGET ${target})
    message(STATUS "Kolvane codec: ${library} (${target})")
    target_compile_definitions(kolvane_archive PRIVATE ${definition})
    target_link_libraries(kolvane_archive PRIVATE ${target})
    set(KOLVANE_CODEC_LIBS "${KOLVANE_CODEC_LIBS} -l${library}" PARENT_SCOPE)
  elseif(${option})
    message(STATUS "Kolvane codec: ${library} not found, its methods are not in this build")
  endif()
endfunction()

if(KOLVANE_WITH_BZIP2)
  find_package(BZip2 QUIET)  # Debian's libbz2-dev has no pkg-config file
endif()
if(KOLVANE_WITH_LZMA AND PKG_CONFIG_FOUND)
  pkg_check_modules(KOLVANE_LZMA QUIET IMPORTED_TARGET liblzma)
endif()
if(KOLVANE_WITH_ZSTD AND PKG_CONFIG_FOUND)
  pkg_check_modules(KOLVANE_ZSTD QUIET IMPORTED_TARGET libzstd)
endif()
kolvane_method_library(KOLVANE_WITH_BZIP2 KOLVANE_HAVE_BZIP2 BZip2::BZip2 bz2)
kolvane_method_library(KOLVANE_WITH_LZMA KOLVANE_HAVE_LZMA PkgConfig::KOLVANE_LZMA lzma)
kolvane_method_library(KOLVANE_WITH_ZSTD KOLVANE_HAVE_ZSTD PkgConfig::KOLVANE_ZSTD zstd)

# The same engine with zlib alone (stored and deflated entries), for a program that must
# need nothing beyond the C library (the self-extractor stub links it statically; ISA-L
# comes as a shared library only), and
# on POSIX without the cryptographic primitives (see src/platform/crypto.cmake).
file(GLOB_RECURSE kolvane_archive_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/archive/*.cpp)
add_library(kolvane_archive_zlib STATIC EXCLUDE_FROM_ALL ${kolvane_archive_sources})
target_include_directories(kolvane_archive_zlib PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_link_libraries(kolvane_archive_zlib PUBLIC ${KOLVANE_STUB_CRYPTO} kolvane_platform ZLIB::ZLIB)

find_package(Threads REQUIRED)
target_link_libraries(kolvane_archive PUBLIC Threads::Threads)
target_link_libraries(kolvane_archive_zlib PUBLIC Threads::Threads)
