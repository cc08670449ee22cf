#!/usr/bin/env bash
# The main job: build the component and its command line (no tests), then use `kolvane` on a
# sample folder: create an archive, list it, test it, let unzip check it, and extract it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVANE_TESTS=OFF \
  -DKOLVANE_PYTHON=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target kolvane_cli

scripts/demo-session.sh "$PWD/build-demo/kolvane"
