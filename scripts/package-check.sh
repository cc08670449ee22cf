#!/usr/bin/env bash
# Checks an installed Kolvane the way its users meet it.
#   scripts/package-check.sh BUILD        installs BUILD into a private prefix
#   scripts/package-check.sh --deb FILE   unpacks the Debian package FILE into a private root
#                                         (nothing on this machine is installed or removed,
#                                         so a kolvane package the user installed stays) and
#                                         checks that apt could install it here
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
  root=$(mktemp -d)
  trap 'rm -rf "$root" "$work"' EXIT
  # The package's dependencies resolve on this machine (a simulation: nothing changes).
  (cd "$(dirname "$package")" && apt-get install --simulate -y "./$(basename "$package")" \
     >/dev/null)
  dpkg-deb -x "$package" "$root"
  prefix=$root/usr
  libdir=$prefix/lib/$(gcc -print-multiarch)
  export PKG_CONFIG_PATH=$libdir/pkgconfig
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
  "$prefix/bin/kolvane" --version
  scripts/demo-session.sh "$prefix/bin/kolvane" >/dev/null
  test -f "$prefix/share/man/man1/kolvane.1.gz"
  MANWIDTH=80 man -l "$prefix/share/man/man1/kolvane.1.gz" 2>/dev/null | head -n 5
  test -f "$prefix/share/bash-completion/completions/kolvane"
  # Debian's interpreter, with the package's module folder and not the build tree on its path.
  python_root=$prefix/lib/python3/dist-packages
  (cd "$work" && PYTHONPATH="$python_root" /usr/bin/python3 -c \
    "import kolvane, sys; assert kolvane.__file__.startswith(sys.argv[1]), kolvane.__file__" \
    "$python_root/")
  (cd "$source/tests/python" && PYTHONPATH="$python_root" /usr/bin/python3 -m pytest -q \
    -p no:cacheprovider .)
fi
echo "package check passed"
