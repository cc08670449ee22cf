#!/usr/bin/env python3
# The command-line goals on the source corpus of corpus_bench (bench/corpus_tree writes it to
# FOLDER/tree; FOLDER/corpus.zip is zip -r -6's archive of it): test and extract against
# unzip, and extract against cp -r of the same tree, in alternating runs (KOLVANE_CLI_RUNS,
# default 7); prints the median ratio of wall times against the goal and the peak resident
# memory of each side (/usr/bin/time -v). Exit status 1 when a goal is missed.
# Usage: bench/cli_corpus.py FOLDER KOLVANE
import os, re, shutil, statistics, subprocess, sys, time
folder, kolvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(os.environ.get("KOLVANE_CLI_RUNS", "7"))
archive = os.path.join(folder, "corpus.zip")
out = os.path.join(folder, "out")

def timed(command):
    shutil.rmtree(out, ignore_errors=True)
    started = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=folder,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr}")
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    return elapsed, peak

rows = [
    ("test", [kolvane, "test", "-q", archive], "unzip -t", ["unzip", "-tqq", archive], 0.06),
    ("extract", [kolvane, "extract", "-q", archive, "-d", out], "unzip",
     ["unzip", "-qq", archive, "-d", out], 0.25),
    ("extract", [kolvane, "extract", "-q", archive, "-d", out], "cp -r",
     ["cp", "-r", os.path.join(folder, "tree"), out], 1.0),
]
failed = False
for name, ours, peer_name, peer, goal in rows:
    ratios, our_peaks, peer_peaks, our_times, peer_times = [], [], [], [], []
    timed(ours), timed(peer)  # the page cache warmed for both
    for _ in range(runs):
        ours_time, ours_peak = timed(ours)
        peer_time, peer_peak = timed(peer)
        ratios.append(ours_time / peer_time)
        our_times.append(ours_time); peer_times.append(peer_time)
        our_peaks.append(ours_peak); peer_peaks.append(peer_peak)
    ratio = statistics.median(ratios)
    good = ratio <= goal
    failed |= not good
    print(f"time  kolvane {name:8s} / {peer_name:9s} {statistics.median(our_times) * 1000:8.1f} ms / "
          f"{statistics.median(peer_times) * 1000:8.1f} ms = {ratio:5.3f}  (target <= {goal}: "
          f"{'ok' if good else 'MISSES TARGET'}); peak {max(our_peaks) / 1024:.1f} MB / "
          f"{max(peer_peaks) / 1024:.1f} MB")
shutil.rmtree(out, ignore_errors=True)
sys.exit(1 if failed else 0)
