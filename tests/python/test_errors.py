"""Every automation error reaches Python as kolvane.AutomationError with the control's
number, description and code, and the control stays usable after it."""

import zipfile

import pytest

import kolvane
from conftest import write_with_zipfile


class Feeder:
    """Hands AddFileFromMemory one block, then ends the data."""

    def __init__(self, data):
        self.blocks = [data]

    def GetData(self, event):
        if self.blocks:
            event.DataToCompress = self.blocks.pop(0)
        event.EndOfFile = not self.blocks


def add_from_memory(z, name, data):
    cookie = z.Advise(Feeder(data))
    try:
        return z.AddFileFromMemory(name, len(data), 0.0, 0x20, "")
    finally:
        z.Unadvise(cookie)


def raises(number, description, call):
    with pytest.raises(kolvane.AutomationError) as caught:
        call()
    error = caught.value
    assert (error.number, error.description) == (number, description)
    assert error.code == 0x800A0000 | number
    assert error.source == "kolvane"
    assert str(error) == f"{description} ({number})"
    return error


@pytest.mark.parametrize("call", [
    lambda z: z.FileCount(),
    lambda z: z.Filename(0),
    lambda z: z.FileSize(0),
    lambda z: z.GlobalComment(),
    lambda z: z.TestFile("a.txt"),
    lambda z: z.ExtractFile("*"),
    lambda z: z.ExtractToMemory("a.txt"),
    lambda z: z.AddFile("a.txt", ""),
    lambda z: z.RemoveFile("a.txt"),
    lambda z: z.AddFileFromMemory("a.txt", 0, 0.0, 0, ""),
])
def test_zip_not_open(control, call):
    raises(32000, "ZIP not open", lambda: call(control))
    assert control.Close() == 0  # still usable


def test_could_not_open_zip(control, tmp_path):
    (tmp_path / "text.txt").write_text("not an archive")
    raises(53, "Couldn't open ZIP", lambda: control.OpenZip(str(tmp_path / "missing.zip")))
    raises(53, "Couldn't open ZIP", lambda: control.OpenZip(str(tmp_path / "text.txt")))
    raises(53, "Couldn't open ZIP",
           lambda: control.CreateZip(str(tmp_path / "no-folder" / "a.zip"), ""))


def test_write_error_leaves_the_entry_out(control, tmp_path, folder):
    (tmp_path / "a.txt").write_text("data")

    class LongName:
        def ZipPreprocessFile(self, event):
            event.Filename = "n" * 70000  # more than a name can hold

    archive = str(tmp_path / "w.zip")
    control.CreateZip(archive, "")
    control.BasePath = folder
    cookie = control.Advise(LongName())
    raises(57, "Write error", lambda: control.AddFile("a.txt", ""))
    control.Unadvise(cookie)
    assert control.AddFile("a.txt", "") == 0  # the session goes on
    control.Close()
    assert zipfile.ZipFile(archive).namelist() == ["a.txt"]


def encrypted_archive(path, password):
    z = kolvane.Control()
    z.CreateZip(path, "")
    z.Password = password
    assert add_from_memory(z, "secret.txt", b"classified " * 100) == 0
    z.Close()


def test_passwords(control, tmp_path):
    archive = str(tmp_path / "e.zip")
    encrypted_archive(archive, "right")
    control.OpenZip(archive)
    assert control.IsCrypted(0) is True
    raises(32002, "No password!", lambda: control.TestFile("secret.txt"))
    # A wrong password fails the check byte, except for one in 256 headers, where the data
    # then fails to inflate (-3) or fails its CRC (-105) instead; of three wrong ones at least
    # one fails the check.
    outcomes = []
    for wrong in ("wrong", "Right", "righ"):
        control.Password = wrong
        try:
            outcomes.append(control.TestFile("secret.txt"))
        except kolvane.AutomationError as error:
            assert (error.number, error.description) == (32001, "Wrong password!")
            outcomes.append(32001)
    assert set(outcomes) <= {32001, -3, -105} and 32001 in outcomes
    control.Password = "right"
    assert control.TestFile("secret.txt") == 0


def stored_archive(path, data):
    write_with_zipfile(path, [("a.txt", data, zipfile.ZIP_STORED)])
    return bytearray(open(path, "rb").read())


@pytest.mark.xfail(reason="the reader reports a missing local header as status -102, "
                          "not as the documented error 32003")
def test_no_local_header_where_the_directory_points(control, tmp_path):
    archive = tmp_path / "header.zip"
    raw = stored_archive(archive, b"payload")
    raw[0:4] = b"XXXX"
    archive.write_bytes(raw)
    control.OpenZip(str(archive))
    raises(32003, "ZIP file format error!", lambda: control.TestFile("a.txt"))


def test_data_that_fails_its_crc_is_a_status(control, tmp_path):
    archive = tmp_path / "data.zip"
    raw = stored_archive(archive, b"payload")
    raw[raw.index(b"payload")] ^= 0xFF
    archive.write_bytes(raw)
    control.OpenZip(str(archive))
    assert control.TestFile("a.txt") == -105
    assert control.ExtractToMemory("a.txt") == -105


def test_file_not_found_and_output_file(control, tmp_path):
    archive = str(tmp_path / "f.zip")
    write_with_zipfile(archive, [("a.txt", b"data", zipfile.ZIP_DEFLATED)])
    control.OpenZip(archive)
    raises(32004, "File not found in ZIP.", lambda: control.TestFile("none.txt"))
    raises(32004, "File not found in ZIP.", lambda: control.RemoveFile("none.txt"))
    out = tmp_path / "out"
    (out / "a.txt").mkdir(parents=True)  # a folder where the file should go
    control.BasePath = str(out) + "/"
    raises(32005, "Couldn't open output file!(error 21: Is a directory)", lambda: control.ExtractFile("a.txt"))
