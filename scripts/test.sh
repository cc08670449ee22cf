#!/usr/bin/env bash
# Builds and runs every test: the normal build, every other build type with both compilers,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for
# a fixed time, and the Debian package unpacked into a private root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=${KOLVANE_JOBS:-$(nproc)}
# How long each stage took, for keeping CI's time in view.
stage() { echo "== ${SECONDS}s: $*"; }
# Our own builds treat warnings as errors; people who build the library choose for themselves.
configure() { cmake -S . -G Ninja -DKOLVANE_WERROR=ON "$@"; }

stage "normal build"
configure -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/package-check.sh build
stage "Debian package"
# The Debian package: built, checked by lintian, unpacked into a private root and used there
# (nothing is installed on or removed from this machine).
KOLVANE_WERROR=ON scripts/package.sh
scripts/package-check.sh --deb build-package/kolvane_*_amd64.deb build

# The build types a packager or a user may choose, with GCC and with Clang, so that none of
# them breaks unseen (each builds everything and runs the suite: about a minute). The Clang
# builds leave the faster codecs out, so that the suite also runs with zlib alone.
for compiler in gcc clang; do
  for type in Release RelWithDebInfo Debug; do
    [ "$compiler/$type" = gcc/RelWithDebInfo ] && continue  # the normal build above
    folder=build-$compiler-${type,,}
    stage "$compiler $type"
    if [ "$compiler" = clang ]; then
      configure -B "$folder" -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKOLVANE_WITH_LIBDEFLATE=OFF -DKOLVANE_WITH_ISAL=OFF
    else
      configure -B "$folder" -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
    fi
    cmake --build "$folder" -j "$jobs"
    ctest --test-dir "$folder" --output-on-failure -j "$jobs" -LE large
  done
done

stage "sanitizers"
configure -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKOLVANE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# The big-file tests (label "large", a minute or two of CPU and several GiB on disk) run in
# the normal build only.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE large

stage "fuzzing"
if [ -f fuzz/CMakeLists.txt ]; then
  # The kept corpus and findings are replayed, then the targets share three minutes.
  scripts/fuzz.sh "${KOLVANE_FUZZ_SECONDS:-180}"
fi
# The Windows modules (64-bit and 32-bit) and the Windows tests, cross-built and run under Wine.
stage "Windows"
scripts/test-windows.sh
stage "done"
echo "all tests passed"
