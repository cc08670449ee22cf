"""README's main job from Python: create an archive of a folder, list it, test it, extract
it again and print one entry, with the control's members and with the Pythonic layer."""

import datetime
import os
import zipfile

import pytest

import kolvane
from conftest import files_below


def test_create_list_test_extract_and_print(tmp_path, sample, folder):
    archive = tmp_path / "sample.zip"
    z = kolvane.Control()
    z.BasePath = folder
    assert z.BasePath == folder
    z.CompressionLevel = 9
    assert z.CreateZip(archive, "a sample archive") == 0  # a path object is taken as text
    assert z.AddFile("sample", "demo") == 0  # relative to BasePath
    assert z.Close() == 0

    z.OpenZip(str(archive))
    assert z.GlobalComment() == "a sample archive"
    names = sorted(z.Filename(i) for i in range(z.FileCount()))
    assert names == ["sample/blob.bin", "sample/docs/numbers.txt", "sample/hello.txt"]
    for i in range(z.FileCount()):
        data = (sample / os.path.relpath(z.Filename(i), "sample")).read_bytes()
        assert z.FileSize(i) == len(data)
        assert 0 < z.FileSizeZ(i)
        assert z.FileComment(i) == "demo"
        assert z.IsCrypted(i) is False
        assert isinstance(z.FileDate(i), datetime.datetime)
        assert z.TestFile(z.Filename(i)) == 0

    out = tmp_path / "out"
    out.mkdir()
    z.BasePath = str(out) + os.sep
    assert z.ExtractFile("*") == 0
    assert files_below(out / "sample") == files_below(sample)

    class Printer:
        def __init__(self):
            self.data = b""

        def DataIn(self, event):
            self.data += event.UncompressedData

    printer = Printer()
    z.Advise(printer)
    assert z.ExtractToMemory("sample/hello.txt") == 0
    assert printer.data == b"Hello from Kolvane.\n"
    z.Close()


def test_pythonic_layer(tmp_path, sample, folder):
    archive = tmp_path / "layer.zip"
    with kolvane.create(archive, "made in a with block") as z:
        z.BasePath = folder
        z.AddFile("sample/hello.txt", "")
        z.AddFile("sample/docs", "the docs")
    # Leaving the block finished the archive.
    assert zipfile.ZipFile(archive).testzip() is None

    with kolvane.open(archive) as z:
        entries = list(z)
        assert len(z) == len(entries) == 2
    by_name = {entry.name: entry for entry in entries}
    assert set(by_name) == {"sample/hello.txt", "sample/docs/numbers.txt"}
    hello = by_name["sample/hello.txt"]
    assert (hello.size, hello.encrypted, hello.comment) == (20, False, "")
    assert by_name["sample/docs/numbers.txt"].comment == "the docs"
    assert hello.index == entries.index(hello)
    assert isinstance(hello.date, datetime.datetime)
    assert hello.attributes & 0x20  # a regular file

    # Outside a session the members fail as the control's do, also through the layer.
    with pytest.raises(kolvane.AutomationError):
        len(z)


def test_properties_are_python_properties(control):
    defaults = {"Password": "", "ProcessSubfolders": True, "PreservePaths": True,
                "BasePath": "", "CompressionLevel": 6}
    for name, value in defaults.items():
        assert getattr(control, name) == value, name
        assert isinstance(getattr(type(control), name), property), name
    control.Password = "secret"
    control.ProcessSubfolders = False
    control.PreservePaths = 0  # any false value
    control.CompressionLevel = 2
    assert (control.Password, control.ProcessSubfolders, control.PreservePaths,
            control.CompressionLevel) == ("secret", False, False, 2)
    # The control's own normalising stays in force.
    control.BasePath = "relative/folder"
    assert control.BasePath == os.path.join(os.getcwd(), "relative/folder/")


@pytest.mark.parametrize("call, error", [
    (lambda z: setattr(z, "CompressionLevel", "9"), TypeError),
    (lambda z: setattr(z, "CompressionLevel", 1 << 40), OverflowError),
    (lambda z: setattr(z, "Password", 5), TypeError),
    (lambda z: z.FileSize(), TypeError),
    (lambda z: z.FileSize(0, 1), TypeError),
    (lambda z: z.FileSize(rec=0, other=1), TypeError),
    (lambda z: z.FileSize(1.5), TypeError),
    (lambda z: z.OpenZip("a.zip\0b"), ValueError),
    (lambda z: z.AddFileFromMemory("x", 0, "today", 0, ""), TypeError),
])
def test_wrong_arguments_raise_python_errors(control, call, error):
    with pytest.raises(error):
        call(control)


def test_keyword_arguments_take_the_parameter_names(tmp_path):
    z = kolvane.Control()
    z.CreateZip(Filename=str(tmp_path / "k.zip"), comment="by name")
    z.Close()
    z.OpenZip(file=str(tmp_path / "k.zip"))
    assert z.GlobalComment() == "by name"


def test_members_describe_their_signature():
    assert kolvane.Control.FileSize.__doc__.startswith("FileSize(rec: int) -> int")
    assert kolvane.Control.CreateZip.__doc__.startswith(
        "CreateZip(Filename: str, comment: str) -> int")
    assert kolvane.__version__.count(".") == 2
