#!/usr/bin/env bash
# Checks an installed Kolvane the way its users meet it.
#   scripts/package-check.sh BUILD        installs BUILD into a private prefix
#   scripts/package-check.sh --deb FILE   installs the Debian package FILE on this machine
#                                         with apt-get, and removes it again at the end
# Then builds the example hosts against the installed CMake package and the pkg-config file
# and runs them, runs the command-line tests against the installed kolvane program, and, for
# the package, the README's main job, the manual page, the Python module under /usr/bin/python3
# with the Python tests, and the bash completion.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d)
if [ "${1:-}" = --deb ]; then
  package=$(realpath "$2")
  build=${3:-build}
  prefix=/usr
  remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge kolvane >/dev/null; }
  trap 'remove; rm -rf "$work"' EXIT
  (cd "$(dirname "$package")" && DEBIAN_FRONTEND=noninteractive \
     apt-get install -y "./$(basename "$package")")
  libdir=$prefix/lib/$(gcc -print-multiarch)
  export PKG_CONFIG_PATH=
else
  build=${1:-build}
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix" "$work"' EXIT
  cmake --install "$build" --prefix "$prefix" >/dev/null
  libdir=$prefix/lib
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
fi
test -x "$prefix/bin/kolvane"

cmake -S examples/typed_host -B "$work/typed_host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/typed_host" >/dev/null
(cd "$work" && "$work/typed_host/typed_host")

# The same host built with nothing but pkg-config.
g++ -std=c++20 examples/typed_host/main.cpp -o "$work/typed_host_pc" \
  $(pkg-config --cflags kolvane) $(pkg-config --libs kolvane)
(cd "$work" && "$work/typed_host_pc" >/dev/null)

# The host that knows only the ProgID, against the installed module and a private registry.
cmake -S examples/script_host -B "$work/script_host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/script_host" >/dev/null
(cd "$work" && "$work/script_host/script_host" "$libdir/kolvane/kolvane.so" "$work/registry")

KOLVANE_PROGRAM="$prefix/bin/kolvane" "$build/test_cli"

if [ -n "${package:-}" ]; then
  kolvane --version
  scripts/demo-session.sh kolvane >/dev/null
  man -w kolvane
  MANWIDTH=80 man kolvane 2>/dev/null | head -n 5
  test -f /usr/share/bash-completion/completions/kolvane
  # Debian's interpreter, without the build tree anywhere on its path.
  (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c \
    "import kolvane; assert kolvane.__file__.startswith('/usr/lib/python3/'), kolvane.__file__")
  (cd "$source/tests/python" && env -u PYTHONPATH /usr/bin/python3 -m pytest -q \
    -p no:cacheprovider .)
fi
echo "package check passed"
