#!/usr/bin/env bash
# Installs the Debian packages a task needs (Debian 12, as root, or through sudo).
# Usage: scripts/install-deps.sh [demo|test]
#   demo  the library and the kolvane program, and unzip, which the demo shows reading
#   test  everything: both compilers, the test and benchmark libraries, the peers the tests
#         compare with, the Python module's build and tests, the Debian package's tools and
#         scdoc for the manual page, Go's and Python's test archives, and libzip, the
#         differential fuzz target's oracle (the default)
set -euo pipefail
demo=(cmake ninja-build g++ pkgconf zlib1g-dev libssl-dev libdeflate-dev libisal-dev libbz2-dev
      liblzma-dev libzstd-dev unzip)
test=("${demo[@]}" clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
      zip 7zip libarchive-tools pigz zstd xz-utils python3 tmux
      python3-dev python3-pybind11 python3-pytest
      dpkg-dev file lintian man-db scdoc
      golang-1.19-src libpython3.11-testsuite libzip-dev)
options=()
case "${1:-test}" in
  demo) packages=("${demo[@]}"); options=(--no-install-recommends) ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${options[@]}" "${missing[@]}"
fi
