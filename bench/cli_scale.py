#!/usr/bin/env python3
"""Large archives through the command line: kolvane against its peer on the same fixture.

Fixtures are written once into a scratch folder (kept for later runs): a 1,000,000-entry
archive of tiny stored entries, a 60,000-entry archive of source-like text with 1,000 of its
names to extract, a 168 MB archive of 12,700 entries to grow by one file, and a 20,000-entry
archive of small files with a folder of 1,000 more to add to it. Each row runs
our command and the peer's in alternating order, prints the median wall time of each side,
their ratio, our peak resident memory (from /usr/bin/time -v) and the goal.

Usage: bench/cli_scale.py KOLVANE [ROW ...]   (rows: cat test list extract grow add)
Environment: KOLVANE_SCALE_SCRATCH (scratch folder), KOLVANE_SCALE_RUNS (runs per side, 5).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

MILLION = 1_000_000


def entry_name_million(i):
    return f"d{i // 1000:04d}/f{i:07d}.txt"


def entry_name_lookup(i):
    return f"src/module{i // 500:03d}/part{i % 500:03d}/file{i:05d}.py"


WORDS = ["def", "return", "self", "import", "value", "index", "name", "for", "in", "if",
         "else", "class", "None", "True", "data"]


def source_text(i, rnd):
    parts = [f"# file {i}\n"]
    length = 300 + rnd.randrange(1700)
    size = len(parts[0])
    while size < length:
        word = rnd.choice(WORDS) + ("\n    " if rnd.randrange(8) == 0 else " ")
        parts.append(word)
        size += len(word)
    return "".join(parts).encode()


def build_fixtures(scratch):
    os.makedirs(scratch, exist_ok=True)
    fixtures = {
        "million": os.path.join(scratch, "million.zip"),
        "lookup": os.path.join(scratch, "lookup.zip"),
        "names": os.path.join(scratch, "lookup-names.txt"),
        "big": os.path.join(scratch, "big.zip"),
        "one": os.path.join(scratch, "one-file.txt"),
        "small": os.path.join(scratch, "small.zip"),
        "folder": os.path.join(scratch, "folder"),
    }
    if not os.path.exists(fixtures["million"]):
        print("building the 1,000,000-entry archive ...", file=sys.stderr, flush=True)
        with zipfile.ZipFile(fixtures["million"] + ".part", "w", zipfile.ZIP_STORED) as z:
            for i in range(MILLION):
                info = zipfile.ZipInfo(entry_name_million(i), (2020, 1, 1, 0, 0, 0))
                z.writestr(info, b"%d\n" % i)
        os.replace(fixtures["million"] + ".part", fixtures["million"])
    if not os.path.exists(fixtures["lookup"]):
        print("building the 60,000-entry archive ...", file=sys.stderr, flush=True)
        rnd = random.Random(7)
        with zipfile.ZipFile(fixtures["lookup"] + ".part", "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(60000):
                info = zipfile.ZipInfo(entry_name_lookup(i), (2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, source_text(i, rnd))
        sought = sorted(random.Random(11).sample(range(60000), 1000))
        with open(fixtures["names"], "w") as f:
            f.write("".join(entry_name_lookup(i) + "\n" for i in sought))
        os.replace(fixtures["lookup"] + ".part", fixtures["lookup"])
    if not os.path.exists(fixtures["big"]):
        print("building the 168 MB archive of 12,700 entries ...", file=sys.stderr, flush=True)
        rnd = random.Random(5)
        with zipfile.ZipFile(fixtures["big"] + ".part", "w", zipfile.ZIP_STORED) as z:
            for i in range(12700):
                info = zipfile.ZipInfo(f"data/{i // 100:03d}/blob{i:05d}.bin", (2020, 1, 1, 0, 0, 0))
                z.writestr(info, rnd.randbytes(13230))
        with open(fixtures["one"], "w") as f:
            f.write("one more file\n" * 100)
        os.replace(fixtures["big"] + ".part", fixtures["big"])
    if not os.path.exists(fixtures["small"]):
        print("building the 20,000-entry archive and 1,000 files to add ...", file=sys.stderr,
              flush=True)
        rnd = random.Random(3)
        with zipfile.ZipFile(fixtures["small"] + ".part", "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(20000):
                info = zipfile.ZipInfo(f"old/d{i % 100:02d}/f{i:05d}.py", (2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, source_text(i, rnd)[:100 + rnd.randrange(1000)])
        shutil.rmtree(fixtures["folder"], ignore_errors=True)
        for i in range(1000):
            path = os.path.join(fixtures["folder"], f"g{i % 10}", f"n{i:04d}.py")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(source_text(20000 + i, rnd)[:100 + rnd.randrange(1000)])
        os.replace(fixtures["small"] + ".part", fixtures["small"])
    return fixtures


def run_once(command, cwd, before=None):
    """Wall seconds and peak resident MB of one run; `before` runs first, untimed."""
    if before:
        before()
        # What the setup wrote (a 168 MB copy) and the other side's last run left in the
        # cache is put on the disk before the clock starts: else the first flush of whichever
        # command flushes (a grow makes its journal and the append durable) waits for the
        # device to write it, and is timed for bytes it never wrote.
        os.sync()
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + command, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak = 0.0
        for line in report.read().splitlines():
            if "Maximum resident set size" in line:
                peak = int(line.split(":")[1]) / 1024.0
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n"
                 f"{result.stderr.decode(errors='replace')[-2000:]}")
    return elapsed, peak


def measure(label, ours, peer, goal, goal_peak, runs, cwd, before=None):
    ours_times, peer_times, peaks = [], [], []
    for i in range(runs):
        # Alternating, starting with each side in turn, so that load falls on both alike.
        order = [(ours, ours_times), (peer, peer_times)]
        if i % 2:
            order.reverse()
        for command, times in order:
            elapsed, peak = run_once(command, cwd, before)
            times.append(elapsed)
            if command is ours:
                peaks.append(peak)
    ours_median = statistics.median(ours_times)
    peer_median = statistics.median(peer_times)
    ratio = ours_median / peer_median
    peak = max(peaks)
    good = ratio <= goal and (goal_peak is None or peak <= goal_peak)
    peak_goal = f", peak <= {goal_peak} MB" if goal_peak else ""
    print(f"time  {label:44s} {ours_median * 1000:9.1f} ms / {peer_median * 1000:9.1f} ms = "
          f"{ratio:6.3f}  peak {peak:7.1f} MB  (target <= {goal}{peak_goal}: "
          f"{'ok' if good else 'MISSES TARGET'})", flush=True)
    return good


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kolvane = os.path.abspath(sys.argv[1])
    rows = sys.argv[2:] or ["cat", "test", "list", "extract", "grow", "add"]
    scratch = os.environ.get("KOLVANE_SCALE_SCRATCH",
                             os.path.join(tempfile.gettempdir(), "kolvane-cli-scale"))
    runs = int(os.environ.get("KOLVANE_SCALE_RUNS", "5"))
    peers = {"cat": "unzip", "test": "unzip", "list": "unzip", "extract": "python3",
             "grow": "zip", "add": "zip"}
    for row in rows:
        if shutil.which(peers[row]) is None:
            print(f"SKIPPED {row}: {peers[row]} is not installed", flush=True)
    rows = [row for row in rows if shutil.which(peers[row])]
    fixtures = build_fixtures(scratch)
    work = tempfile.mkdtemp(prefix="run-", dir=scratch)
    good = True
    try:
        million = fixtures["million"]
        middle = entry_name_million(MILLION // 2)
        if "cat" in rows:
            good &= measure("cat of one entry, 1,000,000 entries / unzip -p",
                            [kolvane, "cat", million, middle], ["unzip", "-p", million, middle],
                            1.0, 100, runs, work)
        if "test" in rows:
            good &= measure("test, 1,000,000 entries / unzip -t",
                            [kolvane, "test", "-q", million], ["unzip", "-tq", million],
                            1.0, 100, runs, work)
        if "list" in rows:
            good &= measure("list, 1,000,000 entries / unzip -l",
                            [kolvane, "list", million], ["unzip", "-l", million],
                            0.70, None, runs, work)
        if "extract" in rows:
            with open(fixtures["names"]) as f:
                names = f.read().split()
            out = os.path.join(work, "x")
            script = ("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "names = open(sys.argv[2]).read().split()\n"
                      "for n in names: z.extract(n, sys.argv[3])\n")
            good &= measure("extract 1,000 names of 60,000 / Python zipfile",
                            [kolvane, "extract", "-o", "-d", out, fixtures["lookup"]] + names,
                            ["python3", "-c", script, fixtures["lookup"], fixtures["names"], out],
                            1.0, None, runs, work,
                            before=lambda: shutil.rmtree(out, ignore_errors=True))
        if "grow" in rows:
            target = os.path.join(work, "grow.zip")
            shutil.copy(fixtures["one"], os.path.join(work, "one-file.txt"))
            good &= measure("add -g one file, 168 MB of 12,700 entries / zip",
                            [kolvane, "add", "-g", target, "one-file.txt"],
                            ["zip", "-q", target, "one-file.txt"], 0.10, None, runs, work,
                            before=lambda: shutil.copyfile(fixtures["big"], target))
        if "add" in rows:
            target = os.path.join(work, "add.zip")
            folder = os.path.join(work, "folder")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(fixtures["folder"], folder)
            good &= measure("add folder/ of 1,000 files to 20,000 entries / zip -r",
                            [kolvane, "add", "-q", target, "folder/"],
                            ["zip", "-qr", target, "folder/"], 2.0, None, runs, work,
                            before=lambda: shutil.copyfile(fixtures["small"], target))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if good else 1)


if __name__ == "__main__":
    main()
