"""Interoperation with Python's zipfile on the same archives, in both directions."""

import os
import zipfile

import pytest

import kolvane
from conftest import files_below, write_with_zipfile

NAMES = ["plain.txt", "folder/nested.txt", "ünïcödé/naïve €.txt", "empty.txt"]


def content(name):
    return b"" if name == "empty.txt" else (name.encode() + b"\n") * 700


@pytest.mark.parametrize("method", [zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA])
def test_zipfile_reads_the_methods_it_knows_that_kolvane_writes(tmp_path, method):
    source = tmp_path / "source"
    for name in NAMES:
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(content(name))
    archive = tmp_path / "k.zip"
    z = kolvane.Control()
    assert z.CompressionMethod == zipfile.ZIP_DEFLATED
    z.CompressionMethod = method
    z.BasePath = str(source) + os.sep
    z.CreateZip(str(archive), "")
    z.AddFile("*", "")
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        for info in peer.infolist():
            if info.file_size > 0:
                assert info.compress_type == method
            assert peer.read(info.filename) == content(info.filename)
        assert peer.testzip() is None


def test_a_method_that_is_not_written_is_refused_by_number(control):
    for value in (1, 9, 99, -1):
        with pytest.raises(kolvane.AutomationError) as failure:
            control.CompressionMethod = value
        assert failure.value.number == 380
        assert "compression method" in failure.value.description
    assert control.CompressionMethod == 8


@pytest.mark.parametrize("level", [0, 1, 6, 9])
@pytest.mark.parametrize("password", ["", "pässword"])
def test_zipfile_reads_what_kolvane_writes(tmp_path, level, password):
    source = tmp_path / "source"
    for name in NAMES:
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(content(name))
    archive = tmp_path / "k.zip"
    z = kolvane.Control()
    z.CompressionLevel = level
    z.Password = password
    z.BasePath = str(source) + os.sep
    z.CreateZip(str(archive), "archive comment ✓")
    z.AddFile("*", "entry comment")
    z.Close()

    with zipfile.ZipFile(archive) as peer:
        assert peer.comment == "archive comment ✓".encode()
        assert sorted(peer.namelist()) == sorted(NAMES)
        for info in peer.infolist():
            assert info.comment == b"entry comment"
            assert bool(info.flag_bits & 1) == bool(password)
            data = peer.read(info.filename, pwd=password.encode() or None)
            assert data == content(info.filename)


@pytest.mark.parametrize("method", [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2,
                                    zipfile.ZIP_LZMA])
def test_kolvane_reads_what_zipfile_writes(tmp_path, method):
    archive = tmp_path / "p.zip"
    write_with_zipfile(archive, [(name, content(name), method) for name in NAMES],
                       comment=b"from zipfile")
    with zipfile.ZipFile(archive, "a") as peer:
        peer.writestr("folder/", b"")  # an explicit folder entry

    with kolvane.open(archive) as z:
        assert z.GlobalComment() == "from zipfile"
        entries = {entry.name: entry for entry in z}
        assert set(entries) == set(NAMES) | {"folder/"}
        for name in NAMES:
            assert entries[name].size == len(content(name))
            assert entries[name].date.timetuple()[:6] == (2001, 6, 15, 14, 30, 20)
            assert z.TestFile(name) == 0
        out = tmp_path / "out"
        out.mkdir()
        z.BasePath = str(out) + os.sep
        assert z.ExtractFile("*") == 0
    assert files_below(out) == {os.path.normpath(n): content(n) for n in NAMES}


def test_rewrites_keep_zipfile_entries(tmp_path):
    archive = tmp_path / "r.zip"
    write_with_zipfile(archive, [("keep.txt", b"kept" * 100, zipfile.ZIP_DEFLATED),
                                 ("drop.txt", b"dropped", zipfile.ZIP_STORED)])

    class Feed:
        def GetData(self, event):
            event.DataToCompress = b"added by kolvane"
            event.EndOfFile = True

    z = kolvane.open(archive, events=Feed())
    assert z.RemoveFile("drop.txt") == 0
    assert z.AddFileFromMemory("added.txt", 16, 0.0, 0x20, "") == 0
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        assert peer.testzip() is None
        assert sorted(peer.namelist()) == ["added.txt", "keep.txt"]
        assert peer.read("keep.txt") == b"kept" * 100
        assert peer.read("added.txt") == b"added by kolvane"
