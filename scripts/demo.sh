#!/usr/bin/env bash
# The main job: build the component and its command line (no tests), then use `kolvane` on a
# sample folder: create an archive, list it, test it, let unzip check it, and extract it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVANE_TESTS=OFF \
  -DKOLVANE_PYTHON=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target kolvane_cli

kolvane=$PWD/build-demo/kolvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p sample/docs
printf 'Hello from Kolvane.\n' > sample/hello.txt
seq 1 20000 > sample/docs/numbers.txt
cp "$kolvane" sample/kolvane-program

set -x
"$kolvane" create sample.zip sample -z "a sample archive" --entry-comment "demo"
"$kolvane" list sample.zip
"$kolvane" list sample.zip --json
"$kolvane" test sample.zip
unzip -t sample.zip
"$kolvane" extract sample.zip -d extracted
diff -r sample extracted/sample
"$kolvane" cat sample.zip sample/hello.txt
