#!/usr/bin/env bash
# The main job: build the component and its command line, then use `kolvane` on a sample
# folder: create an archive, list it, test it and extract it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

kolvane=$PWD/build/kolvane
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
"$kolvane" extract sample.zip -d extracted
diff -r sample extracted/sample
"$kolvane" cat sample.zip sample/hello.txt
