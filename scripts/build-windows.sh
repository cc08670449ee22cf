#!/usr/bin/env bash
# Cross-builds the Windows module KOLVANE.OCX and the Windows test programs with mingw-w64,
# installing the Debian packages it needs first (as root).
# Usage: scripts/build-windows.sh [64|32]
#   64  64-bit programs in build-windows/ (the default)
#   32  32-bit programs in build-windows32/, for 32-bit hosts; their tests need 32-bit Wine
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake ninja-build mingw-w64-tools libz-mingw-w64-dev libwine-dev wine xvfb xdotool)
case "${1:-64}" in
  64) packages+=(g++-mingw-w64-x86-64-posix)
      folder=build-windows toolchain=cmake/mingw-w64-x86_64.cmake ;;
  32) packages+=(g++-mingw-w64-i686-posix wine32:i386)
      folder=build-windows32 toolchain=cmake/mingw-w64-i686.cmake ;;
  *) echo "usage: $0 [64|32]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # 32-bit Wine comes from Debian's i386 packages.
  if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVANE_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake --build "$folder" -j "${KOLVANE_JOBS:-$jobs}"
