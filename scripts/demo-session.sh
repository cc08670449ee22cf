#!/usr/bin/env bash
# The main job's session with a kolvane program (default: the one on PATH): on a sample folder,
# create an archive, list it, test it, let unzip check it, extract it again and compare, and
# print one entry.
set -euo pipefail
kolvane=$(command -v "${1:-kolvane}")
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
