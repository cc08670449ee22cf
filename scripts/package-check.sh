#!/usr/bin/env bash
# Installs the build into a private prefix, builds the example hosts against the installed
# CMake package and the pkg-config file, runs them, and runs the command-line tests against
# the installed kolvane program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/kolvane"

cmake -S examples/typed_host -B "$work/typed_host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/typed_host" >/dev/null
(cd "$work" && "$work/typed_host/typed_host")

# The same host built with nothing but pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
g++ -std=c++20 examples/typed_host/main.cpp -o "$work/typed_host_pc" \
  $(pkg-config --cflags kolvane) $(pkg-config --libs kolvane)
(cd "$work" && "$work/typed_host_pc" >/dev/null)

# The host that knows only the ProgID, against the installed module and a private registry.
cmake -S examples/script_host -B "$work/script_host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/script_host" >/dev/null
(cd "$work" && "$work/script_host/script_host" "$prefix/lib/kolvane/kolvane.so" "$work/registry")

KOLVANE_PROGRAM="$prefix/bin/kolvane" "$build/test_cli"
echo "package check passed"
