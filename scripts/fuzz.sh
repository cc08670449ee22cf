#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan and UBSan, makes a small seed corpus, and runs
# every target for its share of SECONDS (default 60). Fails on any crash, leak, timeout or
# sanitizer report; the input that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${KOLVANE_JOBS:-$(nproc)}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOLVANE_FUZZ=ON -DKOLVANE_SANITIZE=ON -DKOLVANE_TESTS=OFF -DKOLVANE_WERROR=ON

seeds=build-fuzz/seeds
rm -rf "$seeds"
python3 fuzz/make_seeds.py "$seeds"
mkdir -p build-fuzz/artifacts

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
# Only the fuzz targets: the rest of the project does not need clang's sanitizer runtime.
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for ${share}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "build-fuzz/$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
      -max_len=70000 -dict=fuzz/zip.dict -print_final_stats=1 \
      -artifact_prefix=build-fuzz/artifacts/"$target"- "$corpus" "$seeds"
done
echo "fuzzing passed"
