#!/usr/bin/env bash
# The main job: build, then archive a folder and list the archive back.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
echo "(the demo program is not built yet)"
