#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/), runs every bench/*_bench.cpp program and
# prints each measured ratio against its floor, measured in the same run on the same data.
# Then the command-line rows of bench/cli_scale.py: large archives (1,000,000 entries, a
# 60,000-entry lookup, growing a 168 MB archive, adding 1,000 files to a 20,000-entry one)
# through kolvane against unzip, zip and Python's zipfile, each the median of alternating
# runs with our peak memory.
# Usage: scripts/bench.sh [program ...]   (default: every benchmark program and the
# command-line rows; "cli" alone runs only those)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVANE_BENCH=ON \
  -DKOLVANE_TESTS=OFF -DKOLVANE_WERROR=ON >/dev/null
cmake --build build-bench -j 4 >/dev/null

programs=()
cli_rows=no
for program in "$@"; do
  if [ "$program" = cli ]; then cli_rows=yes; else programs+=("$program"); fi
done
if [ $# -eq 0 ]; then
  cli_rows=yes
  for source in bench/*_bench.cpp; do programs+=("$(basename "$source" .cpp)"); done
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for program in "${programs[@]}"; do
  echo "== $program"
  # Repetitions interleaved at random, so that load on the machine falls on both sides alike.
  "build-bench/$program" --benchmark_repetitions="${KOLVANE_BENCH_REPETITIONS:-3}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json \
    --benchmark_format=console
done

# Pairs: program, measured benchmark, floor benchmark, target ratio, and what is compared:
#   speed (default): measured throughput / floor throughput, at least the target;
#   time: measured wall time / floor wall time, at most the target;
#   size: measured archive_bytes / floor archive_bytes, at most the target.
cat >"$results/pairs" <<'PAIRS'
corpus_bench BM_TestCorpus BM_UnzipTestCorpus 0.35 time
corpus_bench BM_CreateCorpus BM_ZipCreateCorpus 0.70 time
corpus_bench BM_CreateCorpus BM_ZipCreateCorpus 1.00 size
corpus_bench BM_CreateCorpusAllCores BM_SevenZipCreateCorpus 0.50 time
corpus_bench BM_CreateCorpusAllCores BM_ZipCreateCorpus 1.01 size
corpus_bench BM_CreateBigFileAllCores BM_PigzBigFile 1.10 time
corpus_bench BM_CreateBigFileOneThread BM_ZlibBigFile 1.05 time
writer_bench BM_ArchiveWriter BM_RawDeflateCrc 0.95
reader_bench BM_ArchiveReader BM_RawInflateCrc 0.90
rewrite_bench BM_AddFile BM_CopyArchiveDurably 0.90
rewrite_bench BM_RemoveFile BM_CopyArchiveDurably 0.90
rewrite_bench BM_AddFile BM_ZipAddFile 2.00
rewrite_bench BM_KolvaneGrowAddFile BM_ZipAddFile 0.10 time
add_bench BM_CreateWithAddFile BM_RawDeflate 0.952
add_bench BM_CreateWithAddFile BM_ZipTool 1.111
extract_bench BM_ExtractFile BM_UnzipTool 1.176
extract_bench BM_ExtractFile BM_BsdtarTool 1.0
extract_bench BM_TestEveryEntry BM_RawInflateCrc 0.909
lookup_bench BM_ExtractNamedEntries BM_PythonZipfileNamed 1.0
PAIRS

# Extraction of many small files (/usr/include and /usr/share/doc, bench/small_files_bench.cpp):
# wall time against unzip and bsdtar extracting the same archive in the same run.
cat >>"$results/pairs" <<'PAIRS'
small_files_bench BM_ExtractSmallFiles BM_UnzipSmallFiles 0.60 time
small_files_bench BM_ExtractSmallFiles BM_BsdtarSmallFiles 1.00 time
PAIRS

status=0
python3 - "$results" <<'PY' || status=1
import json, os, sys
folder = sys.argv[1]
failed = False
print("\n== ratios (medians, measured / floor)")
for line in open(os.path.join(folder, "pairs")):
    fields = line.split()
    program, measured, floor, target = fields[:4]
    kind = fields[4] if len(fields) > 4 else "speed"
    path = os.path.join(folder, program + ".json")
    if not os.path.exists(path):
        continue
    medians = {}
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run
    for name, run in sorted(medians.items()):
        if name != measured and not name.startswith(measured + "/"):
            continue
        base = medians.get(floor + name[len(measured):])
        if not base:
            continue
        if kind == "speed":
            ratio = run["bytes_per_second"] / base["bytes_per_second"]
            good = ratio >= float(target)
            shown = (f"{run['bytes_per_second'] / 1e6:8.1f} MB/s / "
                     f"{base['bytes_per_second'] / 1e6:8.1f} MB/s")
        elif kind == "time":
            ratio = run["real_time"] / base["real_time"]
            good = ratio <= float(target)
            shown = f"{run['real_time']:8.1f} {run['time_unit']} / {base['real_time']:8.1f} {base['time_unit']}"
        else:
            ratio = run["archive_bytes"] / base["archive_bytes"]
            good = ratio <= float(target)
            shown = f"{run['archive_bytes']:11.0f} B / {base['archive_bytes']:11.0f} B"
        failed |= not good
        verdict = "ok" if good else "MISSES TARGET"
        print(f"{kind:5s} {name:34s} / {floor:22s} {shown} = {ratio:5.3f}"
              f"  (target {'>=' if kind == 'speed' else '<='} {target}: {verdict})")
sys.exit(1 if failed else 0)
PY

if [ "$cli_rows" = yes ]; then
  echo
  echo "== command line, large archives (median ms, ours / peer; our peak memory)"
  python3 bench/cli_scale.py build-bench/kolvane || status=1
  echo
  echo "== command line, source corpus (median ms, ours / peer; peak memory of each)"
  build-bench/corpus_tree "$results/corpus"
  (cd "$results/corpus" && zip -r -6 -q corpus.zip tree)
  python3 bench/cli_corpus.py "$results/corpus" build-bench/kolvane || status=1
fi
exit "$status"
