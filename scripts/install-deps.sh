#!/usr/bin/env bash
# Installs what the build, the tests and the interoperability peers need (Debian 12, as root).
set -euo pipefail
packages=(cmake ninja-build g++ clang zlib1g-dev libgtest-dev libbenchmark-dev
          zip unzip 7zip libarchive-tools python3 tmux pkgconf libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
