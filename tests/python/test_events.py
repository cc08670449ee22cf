"""Events through Python handlers: by-reference parameters as writable attributes, Cancel,
DataIn and GetData as bytes, handlers that raise, handlers that call the control back, and
long calls that let other Python threads run."""

import datetime
import faulthandler
import os
import threading
import time
import zipfile

import pytest

import kolvane
from conftest import Recorder, write_with_zipfile


@pytest.fixture
def tree(tmp_path):
    """Three files of 5000 bytes each (several Status events apiece) in tmp_path/in/."""
    source = tmp_path / "in"
    source.mkdir()
    for name in ("a.txt", "b.txt", "c.txt"):
        (source / name).write_bytes(name.encode() * 2500)
    return source


def create_with(z, archive, tree):
    z.CreateZip(str(archive), "")
    z.BasePath = str(tree) + os.sep
    return z.AddFile("*.txt", "")


def test_zip_preprocess_renames_redates_comments_and_skips(tmp_path, tree):
    class Edit:
        def ZipPreprocessFile(self, event):
            assert isinstance(event.FileDate, datetime.datetime)
            if event.Filename == "b.txt":
                event.Cancel = True
            event.Filename = "renamed/" + event.Filename
            event.FileComment = "comment of " + event.Filename
            event.FileDate = datetime.datetime(2001, 6, 15, 14, 30, 20)

    archive = tmp_path / "z.zip"
    z = kolvane.Control(events=Edit())
    assert create_with(z, archive, tree) == 0
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        infos = {info.filename: info for info in peer.infolist()}
    assert sorted(infos) == ["renamed/a.txt", "renamed/c.txt"]
    assert infos["renamed/a.txt"].comment == b"comment of renamed/a.txt"
    assert infos["renamed/a.txt"].date_time == (2001, 6, 15, 14, 30, 20)


def test_progress_events_and_cancel(tmp_path, tree):
    recorder = Recorder()
    archive = tmp_path / "p.zip"
    z = kolvane.Control(events=recorder)
    create_with(z, archive, tree)
    z.Close()
    status = recorder.named("Status")
    assert {s["Filename"] for s in status} == {"a.txt", "b.txt", "c.txt"}
    assert [s["Progress"] for s in status if s["Filename"] == "a.txt"][-1] == 100
    assert recorder.named("OverallStatus")[-1]["Progress"] == 100
    assert all(s["Cancel"] is False for s in status)
    first = recorder.named("ZipPreprocessFile")[0]
    assert set(first) == {"Filename", "FileDate", "FileAttrib", "FileComment", "Cancel"}

    # Cancel in Status stops a file's data during a test.
    class StopAtFirstBlock:
        def __init__(self):
            self.calls = 0

        def Status(self, event):
            self.calls += 1
            event.Cancel = True

    stopper = StopAtFirstBlock()
    z.OpenZip(str(archive))
    z.Advise(stopper)
    assert z.TestFile("a.txt") == 0
    assert stopper.calls == 1


def test_unzip_preprocess_redirects_and_skips(tmp_path, tree):
    archive = tmp_path / "u.zip"
    z = kolvane.Control()
    create_with(z, archive, tree)
    z.Close()

    class Redirect:
        def UnzipPreprocessFile(self, event):
            if event.Filename.endswith("b.txt"):
                event.Cancel = 1
            event.Filename = event.Filename.replace("a.txt", "first.txt")

    out = tmp_path / "out"
    out.mkdir()
    z.OpenZip(str(archive))
    z.BasePath = str(out) + os.sep
    z.Advise(Redirect())
    assert z.ExtractFile("*") == 0
    assert sorted(os.listdir(out)) == ["c.txt", "first.txt"]
    assert (out / "first.txt").read_bytes() == (tree / "a.txt").read_bytes()


def test_data_in_and_get_data_are_bytes(tmp_path):
    text = "π ≈ 3.14159\n".encode() * 1000  # several blocks, bytes that are not ASCII

    class Source:
        def __init__(self):
            self.left = [text[i:i + 3000] for i in range(0, len(text), 3000)]

        def GetData(self, event):
            assert event.DataToCompress == b""
            event.DataToCompress = self.left.pop(0)
            event.EndOfFile = not self.left

    archive = tmp_path / "m.zip"
    z = kolvane.Control()
    z.CreateZip(str(archive), "")
    cookie = z.Advise(Source())
    date = datetime.datetime(2020, 2, 29, 23, 59, 58)
    assert z.AddFileFromMemory("memory.txt", len(text), date, 0x20, "from memory") == 0
    z.Unadvise(cookie)
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        assert peer.read("memory.txt") == text
        assert peer.getinfo("memory.txt").date_time == (2020, 2, 29, 23, 59, 58)

    class Sink:
        def __init__(self):
            self.blocks = []
            self.ends = []

        def DataIn(self, event):
            self.blocks.append(event.UncompressedData)
            self.ends.append(event.EndOfData)

    sink = Sink()
    z.OpenZip(str(archive))
    z.Advise(sink)
    assert z.ExtractToMemory("memory.txt") == 0
    assert b"".join(sink.blocks) == text
    assert sink.ends[-1] is True and not any(sink.ends[:-1])
    assert z.FileDate(0) == date


def test_parameters_passed_by_value_cannot_be_assigned(tmp_path, tree):
    seen = []

    class Meddle:
        def Status(self, event):
            with pytest.raises(AttributeError):
                event.Progress = 5
            with pytest.raises(AttributeError):
                event.NoSuchParameter = 1
            with pytest.raises(TypeError):
                event.Cancel = object.__new__(BadBool)
            seen.append(event.progress)  # names compare without case

    class BadBool:
        def __bool__(self):
            raise TypeError("no truth")

    z = kolvane.Control(events=Meddle())
    create_with(z, tmp_path / "v.zip", tree)
    z.Close()
    assert seen and seen[-1] == 100


def test_get_data_refuses_a_nul_byte(tmp_path):
    class Nul:
        def GetData(self, event):
            event.DataToCompress = b"before\0after"

    z = kolvane.Control(events=Nul())
    z.CreateZip(str(tmp_path / "n.zip"), "")
    with pytest.raises(ValueError):
        z.AddFileFromMemory("n.txt", 12, 0.0, 0x20, "")
    z.Close()


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("event_name", ["ZipPreprocessFile", "Status", "OverallStatus"])
def test_a_raising_handler_stops_add_file_and_leaves_a_valid_archive(tmp_path, tree, event_name,
                                                                     threads):
    class Boom(Exception):
        pass

    calls = []

    def fail_on_second_file(self, event):
        name = getattr(event, "Filename", None) or event.currentfile
        calls.append(name)
        if name == "b.txt":
            raise Boom(name)

    handler = type("Handler", (), {event_name: fail_on_second_file})()
    archive = tmp_path / "r.zip"
    z = kolvane.Control(events=handler)
    if threads > 1:
        if not hasattr(z, "Threads"):
            pytest.skip("this control compresses on the calling thread alone")
        z.Threads = threads  # compression on worker threads, events still reach Python
    with pytest.raises(Boom):
        create_with(z, archive, tree)
    assert calls[-1] == "b.txt"  # not called again after it raised
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        assert peer.testzip() is None
        names = peer.namelist()
        # Files not begun are skipped; a file in progress is finished, never cut short.
        assert "c.txt" not in names
        for name in names:
            assert peer.read(name) == (tree / name).read_bytes()
    # The control stays usable, and the handler is still connected.
    z.OpenZip(str(archive))
    assert z.FileCount() == len(names)


def test_a_raising_handler_stops_extraction_and_memory_data(tmp_path, tree):
    archive = tmp_path / "x.zip"
    z = kolvane.Control()
    create_with(z, archive, tree)
    z.Close()

    class Refuse:
        def __init__(self):
            self.data_calls = 0

        def UnzipPreprocessFile(self, event):
            if event.Filename.endswith("b.txt"):
                raise KeyError(event.Filename)

        def DataIn(self, event):
            self.data_calls += 1
            raise RuntimeError("stop")

    refuse = Refuse()
    out = tmp_path / "out"
    out.mkdir()
    z.OpenZip(str(archive))
    z.BasePath = str(out) + os.sep
    z.Advise(refuse)
    with pytest.raises(KeyError):
        z.ExtractFile("*")
    assert sorted(os.listdir(out)) == ["a.txt"]
    with pytest.raises(RuntimeError):
        z.ExtractToMemory("a.txt")
    assert refuse.data_calls == 1
    assert z.TestFile("c.txt") == 0  # the next call runs normally


def test_a_raising_get_data_ends_the_entry(tmp_path):
    class Broken:
        def __init__(self):
            self.calls = 0

        def GetData(self, event):
            self.calls += 1
            if self.calls == 2:
                raise OSError("source gone")
            event.DataToCompress = b"first block "

    archive = tmp_path / "g.zip"
    broken = Broken()
    z = kolvane.Control(events=broken)
    z.CreateZip(str(archive), "")
    with pytest.raises(OSError):
        z.AddFileFromMemory("g.txt", 100, 0.0, 0x20, "")
    assert broken.calls == 2
    z.Close()
    with zipfile.ZipFile(archive) as peer:
        assert peer.testzip() is None
        assert peer.read("g.txt") == b"first block "  # what was delivered before


def test_handlers_call_back_run_in_order_and_disconnect(tmp_path, tree):
    archive = tmp_path / "c.zip"
    z = kolvane.Control()
    create_with(z, archive, tree)
    z.Close()
    z.OpenZip(str(archive))
    order = []

    class CallsBack:
        def UnzipPreprocessFile(self, event):
            order.append(("first", z.FileCount()))  # the control answers from inside
            event.Filename += ".renamed"

    class Second:
        def UnzipPreprocessFile(self, event):
            order.append(("second", event.Filename.endswith(".renamed")))
            event.Cancel = True

    first_cookie = z.Advise(CallsBack())
    second_cookie = z.Advise(Second())
    z.ExtractFile("a.txt")
    assert order == [("first", 3), ("second", True)]
    assert z.Unadvise(first_cookie) and z.Unadvise(second_cookie)
    assert not z.Unadvise(second_cookie)


def test_long_calls_let_other_threads_run(tmp_path):
    # OpenZip blocks in the system's open until a writer opens the pipe. The writer is this
    # thread, which gets there only if the call waits without the GIL; otherwise the run
    # hangs and faulthandler ends it.
    pipe = tmp_path / "pipe.zip"
    os.mkfifo(pipe)
    outcome = []

    def open_pipe():
        try:
            outcome.append(kolvane.Control().OpenZip(str(pipe)))
        except kolvane.AutomationError as error:
            outcome.append(error.number)

    faulthandler.dump_traceback_later(120, exit=True)
    try:
        reader = threading.Thread(target=open_pipe)
        reader.start()
        time.sleep(0.5)  # the reader is in its open first
        os.close(os.open(pipe, os.O_WRONLY))  # an empty pipe: not an archive
        reader.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert outcome == [53]


def test_zipfile_archive_through_events(tmp_path):
    archive = tmp_path / "peer.zip"
    write_with_zipfile(archive, [("one.txt", b"1" * 5000, zipfile.ZIP_DEFLATED)])
    recorder = Recorder()
    z = kolvane.Control(events=recorder)
    z.OpenZip(str(archive))
    out = tmp_path / "out"
    out.mkdir()
    z.BasePath = str(out) + os.sep
    assert z.ExtractFile("one.txt") == 0
    unzip = recorder.named("UnzipPreprocessFile")
    assert [u["Filename"] for u in unzip] == [str(out / "one.txt")]
    assert unzip[0]["FileDate"] == datetime.datetime(2001, 6, 15, 14, 30, 20)
