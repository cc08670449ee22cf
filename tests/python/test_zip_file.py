"""kolvane.ZipFile as zipfile users know it: the same script gives the same results as with
zipfile, data is exact both ways, and failures raise zipfile's exceptions."""

import os
import random
import struct
import subprocess
import sys
import time
import zipfile
import zlib

import pytest

import kolvane

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "zipfile_user_script.py")


def make_secret(folder):
    """secret.zip, written again until b"wrong" fails the encryption header's check byte. The
    header is random, so one archive in 256 lets that password through to a CRC error instead,
    in zipfile and here alike; the script expects the refusal."""
    path = os.path.join(folder, "secret.zip")
    for _ in range(64):
        with kolvane.ZipFile(path, "w", password=b"pw") as archive:
            archive.writestr("secret.txt", b"top secret\n")
        with zipfile.ZipFile(path) as check:
            try:
                check.read("secret.txt", pwd=b"wrong")
            except RuntimeError:
                return
            except zipfile.BadZipFile:
                pass
    raise AssertionError("every archive let the wrong password past its check byte")


def run_script(folder, module, python=sys.executable, env=None):
    """The zipfile script's output, run in folder with `module` in place of zipfile."""
    source = open(SCRIPT).read()
    if module != "zipfile":
        source = source.replace("\nimport zipfile\n", f"\nimport {module} as zipfile\n", 1)
        assert f"import {module} as zipfile" in source
    make_secret(folder)
    done = subprocess.run([python, "-c", source], cwd=folder, capture_output=True, text=True,
                          env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_zipfile_script_runs_alike(tmp_path):
    (tmp_path / "std").mkdir()
    (tmp_path / "ours").mkdir()
    expected = run_script(str(tmp_path / "std"), "zipfile")
    ours = run_script(str(tmp_path / "ours"), "kolvane")
    assert ours == expected
    assert "exact True" in ours and "mode x FileExistsError" in ours


def payloads():
    rng = random.Random(7)
    return {
        "empty": b"",
        "nul bytes": b"\0" * 1000 + b"x\0y",
        "text": "zwölf Boxkämpfer\r\n".encode() * 500,
        "random 3 MiB": rng.randbytes(3 << 20),
    }


@pytest.mark.parametrize("method", [kolvane.ZIP_STORED, kolvane.ZIP_DEFLATED,
                                    kolvane.ZIP_BZIP2, kolvane.ZIP_LZMA])
def test_bytes_are_exact_both_ways(tmp_path, method):
    data = payloads()
    ours, theirs = str(tmp_path / "ours.zip"), str(tmp_path / "theirs.zip")
    try:
        with kolvane.ZipFile(ours, "w", method) as archive:
            for name, payload in data.items():
                archive.writestr(name, payload)
    except NotImplementedError:
        pytest.skip(f"method {method} is not in this build")
    with zipfile.ZipFile(ours) as archive:
        assert archive.testzip() is None
        assert {i.filename: i.compress_type for i in archive.infolist()} == \
            {name: method for name in data}
        assert {name: archive.read(name) for name in data} == data
    with zipfile.ZipFile(theirs, "w", method) as archive:
        for name, payload in data.items():
            archive.writestr(name, payload)
    with kolvane.ZipFile(theirs) as archive:
        assert archive.testzip() is None
        for name, payload in data.items():
            assert archive.read(name) == payload
            with archive.open(name) as stream:
                assert b"".join(iter(lambda: stream.read(65536), b"")) == payload
        reference = {i.filename: (i.CRC, i.file_size, i.compress_size, i.date_time)
                     for i in zipfile.ZipFile(theirs).infolist()}
        assert {i.filename: (i.CRC, i.file_size, i.compress_size, i.date_time)
                for i in archive.infolist()} == reference


def test_streaming_stops_early_and_reads_in_parts(tmp_path):
    path = str(tmp_path / "big.zip")
    payload = random.Random(3).randbytes(1 << 20) * 8
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("big", payload)
    with kolvane.ZipFile(path) as archive:
        with archive.open("big") as stream:
            assert stream.read(5) == payload[:5]  # closing here must not wait for the rest
        with archive.open("big") as first, archive.open("big") as second:
            assert first.read(1000) == second.read(1000) == payload[:1000]
            assert first.read() == payload[1000:]


def damage(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def test_damaged_archives_raise_bad_zip_file_with_cause(tmp_path):
    path = str(tmp_path / "a.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("one.txt", b"first entry " * 100)
        archive.writestr("two.txt", b"second entry " * 100)
    good = open(path, "rb").read()
    directory = good.rfind(b"PK\x01\x02", 0, good.rfind(b"PK\x05\x06"))
    cases = [
        (b"garbage" * 40, "not a ZIP archive"),
        (good[:directory] + b"XXXX" + good[directory + 4:], "damaged at offset"),
    ]
    for content, cause in cases:
        with open(path, "wb") as f:
            f.write(content)
        with pytest.raises(kolvane.BadZipFile, match=cause) as raised:
            kolvane.ZipFile(path)
        assert isinstance(raised.value, zipfile.BadZipFile)
    # Damaged data in the second entry: testzip names it, read raises.
    with open(path, "wb") as f:
        f.write(good)
    second = good.find(b"PK\x03\x04", 4)
    damage(path, second + 30 + len("two.txt") + 4, b"\xff\xff\xff\xff")
    with kolvane.ZipFile(path) as archive:
        assert archive.read("one.txt") == b"first entry " * 100
        assert archive.testzip() == "two.txt"
        with pytest.raises(zipfile.BadZipFile):
            archive.read("two.txt")


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_archive_raises_permission_error(tmp_path):
    path = tmp_path / "locked.zip"
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("x", b"x")
    path.chmod(0)
    with pytest.raises(PermissionError):
        kolvane.ZipFile(path)


def test_extraction_keeps_hostile_names_inside(tmp_path):
    path = str(tmp_path / "hostile.zip")
    with zipfile.ZipFile(path, "w") as archive:
        for name in ("../escape.txt", "/abs/rooted.txt", "ok/../../up.txt", "fine/inner.txt"):
            archive.writestr(zipfile.ZipInfo(name, (2001, 1, 1, 0, 0, 0)), b"data " + name.encode())
    target = tmp_path / "dest" / "inner"
    with kolvane.ZipFile(path) as archive:
        for info in archive.infolist():
            try:
                written = archive.extract(info, target)
            except (kolvane.AutomationError, kolvane.BadZipFile):
                continue  # the control may refuse such an entry outright
            assert os.path.realpath(written).startswith(str(target) + os.sep)
    outside = [os.path.join(d, f) for d, _, fs in os.walk(tmp_path)
               for f in fs if not os.path.join(d, f).startswith(str(target))]
    assert outside == [path]
    assert (target / "fine" / "inner.txt").read_bytes() == b"data fine/inner.txt"


def test_progress_is_overall_bytes_at_most_twenty_times_a_second(tmp_path):
    path = str(tmp_path / "p.zip")
    payload = random.Random(5).randbytes(24 << 20)
    calls = []
    started = time.monotonic()
    with kolvane.ZipFile(path, "w", kolvane.ZIP_DEFLATED, compresslevel=1,
                         progress=lambda done, total: calls.append((done, total))) as archive:
        archive.writestr("payload", payload)
    reads = []
    with kolvane.ZipFile(path, progress=lambda done, total: reads.append((done, total))) as z:
        assert z.read("payload") == payload
    extracted = []
    with kolvane.ZipFile(path, "a") as archive:
        archive.writestr("small", b"s" * 1000)
    with kolvane.ZipFile(path, progress=lambda done, total: extracted.append((done, total))) as z:
        z.extractall(tmp_path / "out")
    total = len(payload) + 1000
    assert extracted[-1] == (total, total) and extracted[0][0] < total  # during the data
    elapsed = time.monotonic() - started
    assert len(extracted) <= 20 * elapsed + 2
    for seen in (calls, reads):
        assert seen and seen[-1] == (len(payload), len(payload))
        assert [done for done, _ in seen] == sorted(done for done, _ in seen)
    # One call per decoded block would be thousands; the limit allows 20 a second and the end.
    assert len(reads) <= 20 * elapsed + 2


def find_other_python():
    """An interpreter that is not Debian's /usr/bin/python3, with venv."""
    candidates = [os.environ.get("KOLVANE_OTHER_PYTHON", "")]
    root = "/root/.pyenv/versions"
    if os.path.isdir(root):
        candidates += [os.path.join(root, v, "bin", "python3") for v in sorted(os.listdir(root))]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def test_pip_install_into_another_python_runs_the_script(tmp_path):
    python = find_other_python()
    if python is None:
        pytest.skip("no Python other than Debian's on this machine (set KOLVANE_OTHER_PYTHON)")
    venv = tmp_path / "venv"
    subprocess.run([python, "-m", "venv", str(venv)], check=True, timeout=120)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["KOLVANE_BUILD_DIR"] = str(tmp_path / "build")
    env["KOLVANE_BUILD_JOBS"] = "4"
    source = os.path.dirname(os.path.dirname(HERE))
    installed = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation",
                                "--no-index", source], capture_output=True, text=True, env=env,
                               timeout=600)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    (tmp_path / "std").mkdir()
    (tmp_path / "ours").mkdir()
    expected = run_script(str(tmp_path / "std"), "zipfile")
    ours = run_script(str(tmp_path / "ours"), "kolvane", python=str(venv / "bin" / "python"),
                      env=env)
    assert ours == expected
    where = subprocess.run([str(venv / "bin" / "python"), "-c",
                            "import kolvane; print(kolvane.__file__)"], capture_output=True,
                           text=True, env=env, cwd=str(tmp_path), check=True).stdout
    assert where.startswith(str(venv))


def test_entries_give_unsigned_attributes_and_refuse_indexes_beyond(tmp_path):
    path = str(tmp_path / "e.zip")
    info = zipfile.ZipInfo("link-like", (2010, 5, 6, 7, 8, 10))
    info.external_attr = 0xA1ED0000  # a mode with the top bit set
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(info, b"x")
        archive.writestr("second", b"y")
    with kolvane.open(path) as control:
        assert control.entry(0).attributes == 0xA1ED0000
        assert control.entry(-1).name == "second"
        for index in (2, -3, 1000):
            with pytest.raises(IndexError):
                control.entry(index)
        with pytest.raises(IndexError):
            control.entry_record(2)
    with kolvane.ZipFile(path) as archive:
        assert archive.getinfo("link-like").external_attr == 0xA1ED0000
        assert archive.getinfo("link-like").date_time == (2010, 5, 6, 7, 8, 10)


def _unicode_block(tag, text, stored):
    data = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + text.encode()
    return struct.pack("<HH", tag, len(data)) + data


def _raw_zip(entries):
    """Stored entries (name bytes, central extra, comment bytes, data) with no flag set, which
    zipfile cannot write for names outside ASCII."""
    local, central = b"", b""
    for name, extra, comment, data in entries:
        fixed = struct.pack("<HHHHIII", 0, 0, 0, 0x2A21, zlib.crc32(data), len(data), len(data))
        central += (struct.pack("<IHH", 0x02014B50, 0x0314, 20) + fixed
                    + struct.pack("<HHHHHII", len(name), len(extra), len(comment), 0, 0,
                                  0o100644 << 16, len(local)) + name + extra + comment)
        local += struct.pack("<IH", 0x04034B50, 20) + fixed + struct.pack("<HH", len(name), 0)
        local += name + data
    return local + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries),
                                         len(entries), len(central), len(local), 0)


def test_names_and_comments_come_from_matching_utf8_blocks(tmp_path):
    # "日本語.txt" and its comment kept in CP932 beside their UTF-8 blocks; a second entry whose
    # block was made for another name, so its stored name stands.
    stored, comment = "日本語.txt".encode("cp932"), "コメント".encode("cp932")
    path = tmp_path / "blocks.zip"
    path.write_bytes(_raw_zip([
        (stored, _unicode_block(0x7075, "日本語.txt", stored)
         + _unicode_block(0x6375, "コメント", comment), comment, b"named"),
        (b"plain.txt", _unicode_block(0x7075, "other.txt", b"x.txt"), b"", b"plain"),
    ]))
    assert zipfile.ZipFile(path).testzip() is None  # well-formed as zipfile sees it
    with kolvane.ZipFile(str(path)) as archive:
        assert archive.namelist() == ["日本語.txt", "plain.txt"]
        assert archive.getinfo("日本語.txt").comment == "コメント".encode()
        assert archive.read("日本語.txt") == b"named"
        archive.extractall(tmp_path / "out")
    assert sorted(os.listdir(tmp_path / "out")) == ["plain.txt", "日本語.txt"]
    assert (tmp_path / "out" / "日本語.txt").read_bytes() == b"named"
