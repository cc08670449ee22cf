"""ZipFile and ZipInfo with the names and behaviour of the standard library's zipfile, on top
of the control: a script written for zipfile runs with only its import changed.

Data goes both ways as bytes, exactly (the control's byte-block path, not its text events);
extraction is the control's, with its rules for unsafe paths and links.
"""

import datetime
import errno
import io
import os
import queue
import threading
import time
import zipfile as _zipfile
import zlib

from . import _kolvane

ZIP_STORED = _zipfile.ZIP_STORED
ZIP_DEFLATED = _zipfile.ZIP_DEFLATED
ZIP_BZIP2 = _zipfile.ZIP_BZIP2
ZIP_LZMA = _zipfile.ZIP_LZMA

# The control's error numbers that this module turns into zipfile's exceptions.
_COULD_NOT_OPEN = 53
_WRONG_PASSWORD = 32001
_NO_PASSWORD = 32002
_FORMAT_ERROR = 32003
_NOT_FOUND = 32004
_OUTPUT_FILE = 32005
_AUTHENTICATION = 32006
_ENCRYPTION_UNAVAILABLE = 32007
_INVALID_VALUE = 380

# What diagnose() tells of an archive that does not open (archive_diagnosis.h).
_NO_SUCH_FILE, _IS_FOLDER, _PERMISSION, _UNREADABLE = 1, 2, 3, 4

_FLAG_ENCRYPTED = 0x0001
_FLAG_UTF8 = 0x0800
_OLE_EPOCH = datetime.datetime(1899, 12, 30)


class BadZipFile(_zipfile.BadZipFile):
    """A damaged archive or entry; the message gives the cause."""


BadZipfile = BadZipFile
LargeZipFile = _zipfile.LargeZipFile


def is_zipfile(filename):
    """True when filename is an archive that opens."""
    try:
        with ZipFile(filename):
            return True
    except (OSError, BadZipFile):
        return False


class ZipInfo:
    """One entry: filename, file_size, compress_size, CRC, date_time, external_attr, comment
    (bytes), compress_type, flag_bits; is_dir()."""

    __slots__ = ("filename", "date_time", "compress_type", "comment", "extra", "create_system",
                 "create_version", "extract_version", "reserved", "flag_bits", "volume",
                 "internal_attr", "external_attr", "header_offset", "CRC", "compress_size",
                 "file_size", "_raw_name", "_index")

    def __init__(self, filename="NoName", date_time=(1980, 1, 1, 0, 0, 0)):
        self.filename = filename.replace(os.sep, "/") if os.sep != "/" else filename
        if date_time[0] < 1980:
            raise ValueError("ZIP does not support timestamps before 1980")
        self.date_time = tuple(date_time)
        self.compress_type = ZIP_STORED
        self.comment = b""
        self.extra = b""
        self.create_system = 3
        self.create_version = 20
        self.extract_version = 20
        self.reserved = 0
        self.flag_bits = 0
        self.volume = 0
        self.internal_attr = 0
        self.external_attr = 0
        self.header_offset = 0
        self.CRC = 0
        self.compress_size = 0
        self.file_size = 0
        self._raw_name = None
        self._index = None

    def is_dir(self):
        return self.filename.endswith("/")

    def __repr__(self):
        return (f"<ZipInfo filename={self.filename!r} compress_type={self.compress_type} "
                f"file_size={self.file_size} compress_size={self.compress_size}>")


def _dos_date_time(value):
    date, clock = value >> 16, value & 0xFFFF
    return ((date >> 9) + 1980, (date >> 5) & 15, date & 31,
            clock >> 11, (clock >> 5) & 63, (clock & 31) * 2)


def _entry_date_time(record):
    """The entry's local modification time: its exact time where it keeps one (an extended
    timestamp or NTFS field, to the second), else its DOS fields (even seconds)."""
    mtime = record.get("mtime")
    if mtime is not None:
        try:
            local = time.localtime(int(mtime))[:6]
            if 1980 <= local[0] <= 2107:
                return local
        except (OverflowError, OSError, ValueError):
            pass
    return _dos_date_time(record["dos_date_time"])


def _ole_date(date_time):
    try:
        moment = datetime.datetime(*date_time)
    except ValueError:
        moment = datetime.datetime(1980, 1, 1)
    return (moment - _OLE_EPOCH) / datetime.timedelta(days=1)


def _password_text(pwd):
    if pwd is None:
        return None
    if isinstance(pwd, str):
        return pwd
    if not isinstance(pwd, (bytes, bytearray)):
        raise TypeError(f"pwd: expected bytes, got {type(pwd).__name__}")
    return bytes(pwd).decode("utf-8", "surrogateescape")


def _open_error(path):
    """The exception for an archive at path that the control cannot open, with its cause."""
    problem, description, _offset, _parts, system_error = _kolvane.diagnose(path)
    if problem == _NO_SUCH_FILE:
        return FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    if problem == _IS_FOLDER:
        return IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if problem == _PERMISSION:
        return PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
    if problem == _UNREADABLE:
        return OSError(system_error, os.strerror(system_error), path)
    if problem == 0:
        return BadZipFile(f"{path}: File is not a zip file")
    return BadZipFile(f"{path}: {description}")


def _entry_error(error, name):
    """zipfile's exception for the control's AutomationError while reading entry name."""
    number = getattr(error, "number", None)
    if number == _WRONG_PASSWORD:
        return RuntimeError(f"Bad password for file {name!r}")
    if number == _NO_PASSWORD:
        return RuntimeError(f"File {name!r} is encrypted, password required for extraction")
    if number == _NOT_FOUND:
        return KeyError(f"There is no item named {name!r} in the archive")
    if number == _ENCRYPTION_UNAVAILABLE:
        return NotImplementedError(str(error))
    if number in (_FORMAT_ERROR, _AUTHENTICATION):
        return BadZipFile(f"{name}: {error.description}")
    if number == _INVALID_VALUE:
        return NotImplementedError(f"{name}: {error.description}")
    return error


class ZipExtFile(io.BufferedIOBase):
    """An entry's data as a binary file, decoded as it is read: a second control on the same
    archive hands the blocks over from a thread, a few at a time, so the entry is never held
    whole in memory."""

    _AHEAD = 4  # blocks decoded ahead of the reader

    def __init__(self, archive_path, raw_name, password, name, index=-1):
        super().__init__()
        self.name = name
        self._blocks = queue.Queue(self._AHEAD)
        self._stop = threading.Event()
        self._buffer = b""
        self._ended = False
        self._control = _kolvane.Control()
        self._control.Password = password
        self._control.OpenZip(archive_path)
        self._thread = threading.Thread(target=self._run, args=(raw_name, index), daemon=True)
        self._thread.start()
        self._fill()  # a wrong password or damaged header shows here, as zipfile's open raises

    def _put(self, item):
        while not self._stop.is_set():
            try:
                self._blocks.put(item, timeout=0.1)
                return True
            except queue.Full:
                pass
        return False

    def _run(self, raw_name, index):
        try:
            result, _ = self._control.read_bytes(raw_name, self._put, index)
            end = None if result == 0 or self._stop.is_set() else \
                BadZipFile(f"Bad CRC-32 for file {self.name!r}")
        except Exception as error:  # handed to the reader's thread
            end = _entry_error(error, self.name)
        self._put(("end", end))

    def _fill(self):
        if self._ended:
            return False
        item = self._blocks.get()
        if isinstance(item, tuple):
            self._ended = True
            self._finish()
            if item[1] is not None:
                raise item[1]
            return False
        self._buffer += item
        return True

    def _finish(self):
        self._stop.set()
        self._thread.join()
        self._control.Close()

    def readable(self):
        return True

    def read(self, size=-1):
        if self.closed:
            raise ValueError("I/O operation on closed file.")
        if size is None or size < 0:
            while self._fill():
                pass
            data, self._buffer = self._buffer, b""
            return data
        while len(self._buffer) < size and self._fill():
            pass
        data, self._buffer = self._buffer[:size], self._buffer[size:]
        return data

    def read1(self, size=-1):
        if not self._buffer:
            self._fill()
        return self.read(size if size is not None and size >= 0 else len(self._buffer))

    def readinto(self, buffer):
        data = self.read(len(buffer))
        buffer[:len(data)] = data
        return len(data)

    def close(self):
        if not self.closed and not self._ended:
            self._stop.set()
            self._ended = True
            while self._thread.is_alive():
                try:
                    self._blocks.get(timeout=0.1)
                except queue.Empty:
                    pass
            self._thread.join()
            self._control.Close()
        super().close()


class _EntryWriter(io.BytesIO):
    """open(name, "w"): the bytes written become the entry when the file is closed."""

    def __init__(self, archive, info):
        super().__init__()
        self._archive, self._info = archive, info

    def close(self):
        if not self.closed:
            self._archive.writestr(self._info, self.getvalue())
        super().close()


class ZipFile:
    """An archive opened with mode "r" (read), "w" (new), "x" (new, must not exist) or "a"
    (append, made when missing), as zipfile.ZipFile. ``password`` and ``setpassword`` give the
    password for reading and, unlike zipfile, for writing encrypted entries; ``progress``, a
    callable, receives (bytes done, bytes in all) while entries are read, written or extracted,
    at most 20 times a second."""

    def __init__(self, file, mode="r", compression=ZIP_STORED, allowZip64=True,
                 compresslevel=None, *, strict_timestamps=True, metadata_encoding=None,
                 password=None, progress=None):
        if mode not in ("r", "w", "x", "a"):
            raise ValueError("ZipFile requires mode 'r', 'w', 'x', or 'a'")
        if hasattr(file, "read") or hasattr(file, "write"):
            name = getattr(file, "name", None)
            if not isinstance(name, (str, bytes, os.PathLike)):
                raise NotImplementedError("kolvane.ZipFile takes a path, not a file object "
                                          "without one")
            file = name
        self.filename = os.fsdecode(os.fspath(file))
        self.mode = mode
        self.compression = compression
        self.compresslevel = compresslevel
        self.debug = 0
        self.pwd = None
        self._password = _password_text(password) or ""
        self._progress = progress
        self._comment = b""
        self._comment_changed = False
        self._created = False
        self._infos = []
        self._names = {}
        self._control = _kolvane.Control()
        self._control.PreservePaths = True
        self._check_method(compression)
        path = self.filename
        if mode == "x" and os.path.lexists(path):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), path)
        if mode == "r" or (mode == "a" and os.path.exists(path)):
            self._open_for_reading()
            self._created = True
        # "w" and "x" make the archive at the first write or at close, so that a comment set
        # before then goes into it.

    # ---- the archive ----

    def _open_for_reading(self):
        try:
            self._control.OpenZip(self.filename)
        except Exception as error:
            if getattr(error, "number", None) == _COULD_NOT_OPEN:
                raise _open_error(self.filename) from None
            raise
        self._comment = self._control.GlobalComment().encode("utf-8", "surrogateescape")
        self._load_entries()

    def _load_entries(self):
        self._infos, self._names = [], {}
        for index in range(self._control.FileCount()):
            record = self._control.entry_record(index)
            if record is None:
                raise BadZipFile(f"{self.filename}: entry {index} is damaged")
            raw = record["name"]
            utf8 = record["flags"] & _FLAG_UTF8 or record["name_from_unicode_field"]
            name = raw.decode("utf-8" if utf8 else "cp437", "surrogateescape")
            info = ZipInfo.__new__(ZipInfo)
            ZipInfo.__init__(info, name, (1980, 1, 1, 0, 0, 0))
            info.date_time = _entry_date_time(record)
            info.compress_type = record["method"]
            info.flag_bits = record["flags"]
            info.CRC = record["crc"]
            info.file_size = record["file_size"]
            info.compress_size = record["compress_size"]
            info.external_attr = record["external_attr"]
            info.internal_attr = record["internal_attr"]
            info.create_system = record["create_version"] >> 8
            info.create_version = record["create_version"] & 0xFF
            info.extract_version = record["extract_version"] & 0xFF
            info.comment = self._control.FileComment(index).encode("utf-8", "surrogateescape")
            info._raw_name = raw
            info._index = index
            self._infos.append(info)
            self._names[name] = info

    def _require_open(self):
        if self._control is None:
            raise ValueError("Attempt to use ZIP archive that was already closed")

    def _require_writable(self):
        self._require_open()
        if self.mode == "r":
            raise ValueError("write() requires mode 'w', 'x', or 'a'")
        if not self._created:
            self._control.CreateZip(self.filename,
                                    self._comment.decode("utf-8", "surrogateescape"))
            self._created = True
            self._comment_changed = False

    @staticmethod
    def _check_method(method):
        if method not in (ZIP_STORED, ZIP_DEFLATED, ZIP_BZIP2, ZIP_LZMA):
            raise NotImplementedError("That compression method is not supported")

    @property
    def comment(self):
        return self._comment

    @comment.setter
    def comment(self, value):
        if not isinstance(value, bytes):
            raise TypeError(f"comment: expected bytes, got {type(value).__name__}")
        if self._created and self.mode != "r":
            raise NotImplementedError("the archive comment is set before the first entry "
                                      "is written")
        self._comment = value[:0xFFFF]
        self._comment_changed = True

    def setpassword(self, pwd):
        self.pwd = pwd
        self._password = _password_text(pwd) or ""

    def close(self):
        if self._control is None:
            return
        try:
            if self.mode in ("w", "x") and not self._created:
                self._require_writable()
            self._control.Close()
        finally:
            self._control = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        try:
            if getattr(self, "_control", None) is not None:
                self.close()
        except Exception:
            pass

    def __iter__(self):
        return iter(self.namelist())

    def __repr__(self):
        state = f"mode={self.mode!r}" if self._control is not None else "[closed]"
        return f"<kolvane.ZipFile filename={self.filename!r} {state}>"

    # ---- listing ----

    def namelist(self):
        return [info.filename for info in self._infos]

    def infolist(self):
        return list(self._infos)

    def getinfo(self, name):
        info = self._names.get(name)
        if info is None:
            raise KeyError(f"There is no item named {name!r} in the archive")
        return info

    def printdir(self, file=None):
        print("%-46s %19s %12s" % ("File Name", "Modified    ", "Size"), file=file)
        for info in self._infos:
            date = "%d-%02d-%02d %02d:%02d:%02d" % info.date_time[:6]
            print("%-46s %s %12d" % (info.filename, date, info.file_size), file=file)

    # ---- reading ----

    def _member(self, member):
        self._require_open()
        if isinstance(member, ZipInfo):
            if member._raw_name is None:
                return self.getinfo(member.filename)
            return member
        return self.getinfo(member)

    def _index_of(self, info):
        """The entry's index in the open archive: a member is read by its index, so that a
        name holding * or ? is never taken as a pattern and of two entries of one name the
        one asked for is read."""
        if info._index is not None:
            return info._index
        for index in range(self._control.FileCount() - 1, -1, -1):
            record = self._control.entry_record(index)
            if record is not None and record["name"] == info._raw_name:
                info._index = index
                return index
        raise KeyError(f"There is no item named {info.filename!r} in the archive")

    def _use_password(self, pwd):
        password = _password_text(pwd)
        self._control.Password = password if password is not None else self._password

    def read(self, name, pwd=None):
        info = self._member(name)
        if info.is_dir():
            return b""
        self._use_password(pwd)
        report = self._reporter(info.file_size)
        sink = None
        if report is not None:
            parts = []

            def sink(block):
                parts.append(block)
                report(len(block))
                return True
        try:
            result, data = self._control.read_bytes(info._raw_name, sink, self._index_of(info))
        except Exception as error:
            raise _entry_error(error, info.filename) from None
        if result != 0:
            raise BadZipFile(f"Bad CRC-32 for file {info.filename!r}")
        if report is not None:
            report.finish()
            data = b"".join(parts)
        return data

    def open(self, name, mode="r", pwd=None, *, force_zip64=False):
        if mode == "w":
            self._require_writable()
            info = name if isinstance(name, ZipInfo) else ZipInfo(
                name, time.localtime(time.time())[:6])
            return _EntryWriter(self, info)
        if mode != "r":
            raise ValueError('open() requires mode "r" or "w"')
        info = self._member(name)
        password = _password_text(pwd)
        try:
            return ZipExtFile(self.filename, info._raw_name,
                              password if password is not None else self._password,
                              info.filename, self._index_of(info))
        except RuntimeError:
            raise
        except Exception as error:
            raise _entry_error(error, info.filename) from None

    def testzip(self):
        self._require_open()
        self._use_password(None)
        for info in self._infos:
            if info.is_dir():
                continue
            try:
                result, _ = self._control.read_bytes(info._raw_name, lambda block: True,
                                                     self._index_of(info))
            except Exception as error:
                converted = _entry_error(error, info.filename)
                if isinstance(converted, BadZipFile):
                    return info.filename
                raise converted from None
            if result != 0:
                return info.filename
        return None

    # ---- extraction, through the control's own (its safe-path and link rules) ----

    def _target(self, info, path):
        """Where the control places the entry: its name below path, without a drive, root
        or parent steps, as it sanitises names."""
        parts = [part for part in info.filename.split("/") if part not in ("", ".", "..")]
        return os.path.join(path, *parts) if parts else path

    def extract(self, member, path=None, pwd=None):
        return self._extract(member, path, pwd, None, 0)

    def _extract(self, member, path, pwd, report, before):
        """Extracts one member; report, when given, is the call's progress, `before` the
        bytes of the members extracted before this one."""
        info = self._member(member)
        path = os.path.abspath(os.fspath(path) if path is not None else os.getcwd())
        os.makedirs(path, exist_ok=True)
        self._control.BasePath = path
        self._control.PreservePaths = True
        self._use_password(pwd)
        own = report is None
        if own:
            report = self._reporter(info.file_size)
        cookie = None
        if report is not None:
            # Status gives the entry's percent block by block; the callback gets bytes.
            size = info.file_size

            class _Status:
                def Status(self, event):
                    report.set(before + size * event.Progress // 100)
            cookie = self._control.Advise(_Status())
        try:
            result, link_failure = self._control.extract_at(self._index_of(info))
        except Exception as error:
            raise _entry_error(error, info.filename) from None
        finally:
            if cookie is not None:
                self._control.Unadvise(cookie)
        if link_failure is not None:
            from . import AutomationError
            raise AutomationError(_OUTPUT_FILE, link_failure)
        if result != 0:
            raise BadZipFile(f"Bad CRC-32 for file {info.filename!r}")
        if report is not None:
            report.set(before + info.file_size)
            if own:
                report.finish()
        return self._target(info, path)

    def extractall(self, path=None, members=None, pwd=None):
        members = [self._member(m) for m in (self._infos if members is None else members)]
        report = self._reporter(sum(info.file_size for info in members))
        before = 0
        for info in members:
            self._extract(info, path, pwd, report, before)
            before += info.file_size
        if report is not None:
            report.finish()

    # ---- writing ----

    def _set_method(self, compress_type, compresslevel):
        """Sets the control's method, level and password for the next entry; the method."""
        method = self.compression if compress_type is None else compress_type
        self._check_method(method)
        level = self.compresslevel if compresslevel is None else compresslevel
        self._control.CompressionMethod = method
        self._control.CompressionLevel = 6 if level is None else max(0, min(9, level))
        self._control.Password = self._password
        return method

    def _remember(self, added):
        old = self._names.get(added.filename)
        self._infos.append(added)
        self._names[added.filename] = added if old is None else old

    def _add(self, info, data, compress_type, compresslevel):
        method = self._set_method(compress_type, compresslevel)
        attributes = info.external_attr & 0xFFFFFFFF
        if attributes >= 0x80000000:
            attributes -= 0x100000000  # the control takes the 32 bits as a signed long
        report = self._reporter(len(data))
        try:
            self._control.add_bytes(info.filename, bytes(data), _ole_date(info.date_time),
                                    attributes, info.comment.decode("utf-8", "surrogateescape"))
        except Exception as error:
            if getattr(error, "number", None) == _INVALID_VALUE:
                raise NotImplementedError(f"compression method {method} is not in this build") \
                    from None
            raise
        if report is not None:
            report(len(data))
            report.finish()
        added = ZipInfo.__new__(ZipInfo)
        ZipInfo.__init__(added, info.filename, info.date_time)
        added.compress_type = method
        added.external_attr = info.external_attr
        added.comment = info.comment
        added.file_size = len(data)
        added.CRC = zlib.crc32(data)
        added._raw_name = info.filename.encode("utf-8", "surrogateescape")
        self._remember(added)

    def writestr(self, zinfo_or_arcname, data, compress_type=None, compresslevel=None):
        self._require_writable()
        if isinstance(data, str):
            data = data.encode("utf-8")
        if isinstance(zinfo_or_arcname, ZipInfo):
            info = zinfo_or_arcname
        else:
            info = ZipInfo(zinfo_or_arcname, time.localtime(time.time())[:6])
            info.external_attr = (0o40775 << 16) | 0x10 if info.is_dir() else 0o600 << 16
        self._add(info, data, compress_type, compresslevel)

    def mkdir(self, zinfo_or_directory, mode=0o777):
        name = zinfo_or_directory.filename if isinstance(zinfo_or_directory, ZipInfo) \
            else zinfo_or_directory
        info = ZipInfo(name.rstrip("/") + "/", time.localtime(time.time())[:6])
        info.external_attr = ((0o40000 | mode) & 0xFFFF) << 16 | 0x10
        self._require_writable()
        self._add(info, b"", ZIP_STORED, None)

    def write(self, filename, arcname=None, compress_type=None, compresslevel=None):
        self._require_writable()
        status = os.stat(filename)
        is_folder = os.path.isdir(filename)
        name = os.fspath(arcname if arcname is not None else filename)
        name = os.path.normpath(os.path.splitdrive(name)[1]).replace(os.sep, "/")
        while name.startswith("/"):
            name = name[1:]
        while name.startswith("../"):
            name = name[3:]
        if is_folder:
            name += "/"
        info = ZipInfo(name, time.localtime(status.st_mtime)[:6]
                       if status.st_mtime >= 315532800 else (1980, 1, 1, 0, 0, 0))
        info.external_attr = (status.st_mode & 0xFFFF) << 16 | (0x10 if is_folder else 0)
        info.file_size = 0 if is_folder else status.st_size
        if is_folder:
            self._add(info, b"", ZIP_STORED, None)
            return
        self._add_file(os.path.abspath(filename), info, compress_type, compresslevel)

    def _add_file(self, path, info, compress_type, compresslevel):
        """The file's data streamed from disk by the control, as the entry info.filename."""
        method = self._set_method(compress_type, compresslevel)
        report = self._reporter(info.file_size)
        cookie = None
        if report is not None:
            size = info.file_size

            class _Status:
                def Status(self, event):
                    report.set(size * event.Progress // 100)
            cookie = self._control.Advise(_Status())
        try:
            result = self._control.add_file(os.fsdecode(path), info.filename)
        except Exception as error:
            if getattr(error, "number", None) == _INVALID_VALUE:
                raise NotImplementedError(f"compression method {method} is not in this build") \
                    from None
            raise
        finally:
            if cookie is not None:
                self._control.Unadvise(cookie)
        if result != 0:
            raise OSError(f"{path}: could not be added")
        if report is not None:
            report.set(info.file_size)
            report.finish()
        added = ZipInfo.__new__(ZipInfo)
        ZipInfo.__init__(added, info.filename, info.date_time)
        added.compress_type = method
        added.external_attr = info.external_attr
        added.file_size = info.file_size
        added._raw_name = info.filename.encode("utf-8", "surrogateescape")
        self._remember(added)

    # ---- progress ----

    def _reporter(self, total):
        return None if self._progress is None else _Progress(self._progress, total)


class _Progress:
    """Calls callback(done, total) as bytes pass, at most 20 times a second, and once at the
    end."""

    INTERVAL = 0.05

    def __init__(self, callback, total):
        self._callback, self._total = callback, total
        self._done = 0
        self._last = 0.0
        self._reported = -1

    def __call__(self, count):
        self._done += count
        now = time.monotonic()
        if now - self._last >= self.INTERVAL:
            self._last = now
            self._reported = self._done
            self._callback(self._done, self._total)

    def set(self, done):
        if done > self._done:
            self(done - self._done)

    def finish(self):
        if self._reported != self._done:
            self._reported = self._done
            self._callback(self._done, self._total)
