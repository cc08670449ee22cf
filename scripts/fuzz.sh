#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan and UBSan, makes a small seed corpus, then for
# every target: replays the kept corpus (fuzz/corpus/TARGET) and the kept findings
# (fuzz/regressions/TARGET) once, and fuzzes for its share of SECONDS (default 60). Fails on
# any crash, leak, timeout or sanitizer report; the input that caused it is left in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${KOLVANE_JOBS:-$(nproc)}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOLVANE_FUZZ=ON -DKOLVANE_SANITIZE=ON -DKOLVANE_TESTS=OFF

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

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1
# The targets write every input to a file, and rewrites flush theirs to disk: in memory
# where the machine has a memory file system, so that fuzzing does not wait on the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/kolvane-fuzz.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi

# Options of one target: the control's targets write every input to disk and extract it, so
# their inputs stay smaller.
options() {
  local max_len=70000
  case "$1" in control_*) max_len=16384 ;; esac
  echo -timeout=10 -rss_limit_mb=2048 -max_len=$max_len -dict=fuzz/zip.dict \
    -artifact_prefix=build-fuzz/artifacts/"$1"-
}

for target in "${targets[@]}"; do
  kept=()
  for folder in fuzz/corpus/"$target" fuzz/regressions/"$target"; do
    [ -d "$folder" ] && kept+=("$folder")
  done
  if [ ${#kept[@]} -gt 0 ]; then
    echo "replaying the kept inputs of $target"
    # -runs=0: every input once, nothing new; the kept folders are not written to.
    "build-fuzz/$target" $(options "$target") -runs=0 "${kept[@]}"
  fi
done

for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  # New inputs go to the first folder; the kept corpus starts the run where the campaign was.
  starts=("$corpus" "$seeds")
  [ -d fuzz/corpus/"$target" ] && starts+=(fuzz/corpus/"$target")
  echo "fuzzing $target for ${share}s"
  "build-fuzz/$target" $(options "$target") -max_total_time="$share" -print_final_stats=1 \
    "${starts[@]}"
done
echo "fuzzing passed"
