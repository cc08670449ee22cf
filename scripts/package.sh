#!/usr/bin/env bash
# Builds the Debian package kolvane_<version>_amd64.deb (Release, for /usr, with the Python
# module, without the tests) into build-package/, and checks it with lintian: any error fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKOLVANE_TESTS=OFF -DKOLVANE_PYTHON=ON -DKOLVANE_WERROR="${KOLVANE_WERROR:-OFF}" >/dev/null
cmake --build build-package -j "${KOLVANE_JOBS:-$(nproc)}"
rm -f build-package/kolvane_*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/kolvane_*_amd64.deb)
dpkg-deb --info "$package" | sed -n '/Package:/,$p'
lintian --fail-on error --tag-display-limit 0 "$package"
echo "built $package"
