# The cryptographic seam (platform/system_crypto.h): libcrypto on POSIX, CNG on Windows (whose
# bcrypt.dll kolvane_platform links already). kolvane_crypto_absent holds the same calls
# without primitives, for the POSIX self-extractor stub: linked before kolvane_platform it
# satisfies them, so that the stub, linked statically, carries no libcrypto.
get_target_property(kolvane_platform_sources kolvane_platform SOURCES)
list(FILTER kolvane_platform_sources EXCLUDE REGEX "/src/platform/crypto_absent\\.cpp$")
set_property(TARGET kolvane_platform PROPERTY SOURCES ${kolvane_platform_sources})
add_library(kolvane_crypto_absent STATIC EXCLUDE_FROM_ALL
            ${PROJECT_SOURCE_DIR}/src/platform/crypto_absent.cpp)
target_include_directories(kolvane_crypto_absent PRIVATE ${PROJECT_SOURCE_DIR}/src)
if(WIN32)
  set(KOLVANE_STUB_CRYPTO "")  # the stub has CNG at no cost
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  target_link_libraries(kolvane_platform PRIVATE PkgConfig::LIBCRYPTO)
  set(KOLVANE_STUB_CRYPTO kolvane_crypto_absent)
endif()
