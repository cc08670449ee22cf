"""kolvane.ZipFile against zipfile on what a member is: a name taken literally (never a
pattern, and of two entries of one name the one zipfile reads), the exact modification time
where an entry keeps one, and write() streaming a file from disk instead of holding it."""

import datetime
import os
import struct
import subprocess
import sys
import time
import warnings
import zipfile

import kolvane

# Names that the control's own calls would take as patterns or lists.
PATTERN_NAMES = {"a*.txt": b"star", "abc.txt": b"abc", "a?.txt": b"question", "ab.txt": b"ab",
                 "x;y.txt": b"semicolon", "[a].txt": b"brackets", "a.txt": b"plain"}


def make_pattern_archive(path):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in PATTERN_NAMES.items():
            archive.writestr(name, data)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # zipfile warns of the duplicate, and writes it
            archive.writestr("dup.txt", b"first")
            archive.writestr("dup.txt", b"second")


def test_a_member_name_is_taken_literally_as_zipfile_takes_it(tmp_path):
    path = str(tmp_path / "names.zip")
    make_pattern_archive(path)
    with zipfile.ZipFile(path) as theirs, kolvane.ZipFile(path) as ours:
        for number, name in enumerate(list(PATTERN_NAMES) + ["dup.txt"]):
            expected = theirs.read(name)
            assert ours.read(name) == expected, name
            with ours.open(name) as stream:
                assert stream.read() == expected, name
            for module, archive in (("std", theirs), ("ours", ours)):
                target = str(tmp_path / module / str(number))
                written = archive.extract(name, target)
                assert os.path.relpath(written, target) == name
                assert os.listdir(target) == [name], f"{module}: more than the member written"
                assert open(written, "rb").read() == expected, name
        assert ours.testzip() is None


def ntfs_extra(moment_100ns):
    """An NTFS extra block (0x000A) whose modification, access and creation times are one."""
    times = struct.pack("<QQQ", moment_100ns, moment_100ns, moment_100ns)
    block = struct.pack("<IHH", 0, 1, 24) + times
    return struct.pack("<HH", 0x000A, len(block)) + block


def extended_timestamp_extra(seconds):
    return struct.pack("<HHBI", 0x5455, 5, 1, seconds)


def test_dates_are_the_exact_time_where_the_entry_keeps_one(tmp_path):
    # 2021-06-15 10:20:31.25 UTC: an odd second, which the DOS fields cannot hold.
    moment = datetime.datetime(2021, 6, 15, 10, 20, 31, 250000, tzinfo=datetime.timezone.utc)
    seconds = int(moment.timestamp())
    local = datetime.datetime.fromtimestamp(moment.timestamp())
    dos = time.localtime(seconds)[:5] + (time.localtime(seconds)[5] // 2 * 2,)
    filetime = (seconds + 11644473600) * 10**7 + 2500000
    rows = [  # extra field, Entry.date expected, ZipInfo.date_time expected
        (b"", datetime.datetime(*dos), dos),
        (extended_timestamp_extra(seconds), local.replace(microsecond=0), local.timetuple()[:6]),
        (ntfs_extra(filetime), local, local.timetuple()[:6]),
    ]
    path = str(tmp_path / "times.zip")
    with zipfile.ZipFile(path, "w") as archive:
        for number, (extra, _, _) in enumerate(rows):
            info = zipfile.ZipInfo(f"entry{number}.txt", dos)
            info.extra = extra
            archive.writestr(info, b"data")
    with zipfile.ZipFile(path) as theirs:
        assert all(info.date_time == dos for info in theirs.infolist())  # DOS fields only
    with kolvane.ZipFile(path) as ours:
        assert [info.date_time for info in ours.infolist()] == [row[2] for row in rows]
    with kolvane.open(path) as control:
        assert [entry.date for entry in control] == [row[1] for row in rows]


def test_write_takes_a_file_written_with_its_exact_time(tmp_path):
    source = tmp_path / "odd.txt"
    source.write_bytes(b"odd second\n")
    os.utime(source, (1623752431, 1623752431))  # an odd second
    path = str(tmp_path / "w.zip")
    with kolvane.ZipFile(path, "w", kolvane.ZIP_DEFLATED) as archive:
        archive.write(str(source), "odd.txt")
    with kolvane.ZipFile(path) as ours:
        assert ours.getinfo("odd.txt").date_time == time.localtime(1623752431)[:6]
    with zipfile.ZipFile(path) as theirs:
        assert theirs.read("odd.txt") == b"odd second\n"


def test_write_streams_the_file_under_its_arcname(tmp_path):
    # The data is never held whole: the peak memory of a process that writes 192 MiB stays
    # far below it. The names hold what the control's own AddFile would read as a list or
    # pattern.
    script = f"""
import os, resource, sys, kolvane
with open("big.bin", "wb") as f:
    f.truncate(192 << 20)
with open("x;y*.txt", "wb") as f:
    f.write(b"literal")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
with kolvane.ZipFile("big.zip", "w", kolvane.ZIP_DEFLATED, compresslevel=1) as archive:
    archive.write("big.bin", "inside/big.bin")
    archive.write("x;y*.txt")
print(before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""
    done = subprocess.run([sys.executable, "-c", script], cwd=str(tmp_path), capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    before, after = (int(value) for value in done.stdout.split())
    assert after - before < 64 * 1024, f"peak memory grew by {after - before} KiB"
    with zipfile.ZipFile(str(tmp_path / "big.zip")) as theirs:
        assert theirs.namelist() == ["inside/big.bin", "x;y*.txt"]
        info = theirs.getinfo("inside/big.bin")
        assert info.file_size == 192 << 20 and info.compress_type == zipfile.ZIP_DEFLATED
        assert theirs.testzip() is None
        assert theirs.read("x;y*.txt") == b"literal"
