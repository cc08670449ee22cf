"""Shared fixtures of the Python module's tests: a sample folder and small helpers."""

import os
import zipfile

import pytest

import kolvane


@pytest.fixture
def folder(tmp_path):
    """A working folder, as BasePath wants it: absolute, ending in a slash."""
    return str(tmp_path) + os.sep


@pytest.fixture
def sample(tmp_path):
    """sample/ with a text file, a compressible file in a subfolder and a binary file."""
    root = tmp_path / "sample"
    (root / "docs").mkdir(parents=True)
    (root / "hello.txt").write_bytes(b"Hello from Kolvane.\n")
    (root / "docs" / "numbers.txt").write_bytes(
        "".join(f"{n}\n" for n in range(1, 20001)).encode())
    (root / "blob.bin").write_bytes(bytes(range(256)) * 40)
    return root


def files_below(root):
    """{relative path: bytes} of every file below root."""
    found = {}
    for parent, _, names in os.walk(root):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, root)] = open(path, "rb").read()
    return found


def write_with_zipfile(path, entries, comment=b""):
    """An archive that Python's zipfile writes: entries are (name, data, method)."""
    with zipfile.ZipFile(path, "w") as archive:
        archive.comment = comment
        for name, data, method in entries:
            archive.writestr(zipfile.ZipInfo(name, (2001, 6, 15, 14, 30, 20)), data,
                             compress_type=method)


EVENTS = ("Status", "DataIn", "GetData", "UnzipPreprocessFile", "ZipPreprocessFile",
          "OverallStatus")


class Recorder:
    """An event handler that keeps each event as (event name, {parameter: value})."""

    def __init__(self):
        self.events = []

    def __getattr__(self, name):
        if name not in EVENTS:
            raise AttributeError(name)

        def handle(event):
            self.events.append((name, {n: getattr(event, n) for n in dir(event)}))
        return handle

    def named(self, event_name):
        return [arguments for name, arguments in self.events if name == event_name]


@pytest.fixture
def control():
    return kolvane.Control()
