"""Kolvane: read, write, encrypt and extract ZIP archives.

``kolvane.Control()`` is the ZIP archive control. Its properties (``Password``,
``ProcessSubfolders``, ``PreservePaths``, ``BasePath``, ``CompressionLevel`` and any the
control gains) are Python properties; every other member is a method under its automation
name: ``z.OpenZip(path)``, ``z.FileCount()``, ``z.FileSize(0)``. Text is ``str`` (paths may
also be ``os.PathLike``), dates are naive local ``datetime`` objects. A member that fails
raises ``AutomationError`` with the control's ``number`` and ``description``.

Events go to handler objects connected with ``Advise`` (or ``Control(events=...)``): a
handler method named after an event is called with one ``EventArguments`` object; its
by-reference parameters are attributes the handler may assign (``event.Cancel = True``,
``event.Filename = "new/name"``, ``event.DataToCompress = b"..."``). An exception in a
handler ends the operation early and comes out of the call that fired the event.

On top, a ``Control`` is a context manager (``Close`` on leaving), ``len(z)`` is the number
of entries, iterating gives one ``Entry`` per entry, and ``open`` and ``create`` make a control
with an archive opened or begun.

``ZipFile``, ``ZipInfo``, ``BadZipFile`` and the ``ZIP_*`` constants are the standard
library's zipfile names and behaviour: ``from kolvane import ZipFile`` in place of
``from zipfile import ZipFile``.
"""

import datetime as _datetime
from collections import namedtuple

from ._kolvane import Control as _Control, EventArguments, __version__

__all__ = ["AutomationError", "BadZipFile", "BadZipfile", "Control", "Entry", "EventArguments",
           "LargeZipFile", "ZIP_BZIP2", "ZIP_DEFLATED", "ZIP_LZMA", "ZIP_STORED", "ZipFile",
           "ZipInfo", "create", "is_zipfile", "open", "__version__"]


class AutomationError(Exception):
    """A member's failure: ``number`` (32000 "ZIP not open", 53 "Couldn't open ZIP", ...),
    ``description`` (the control's exact text), ``code`` (the full status code, 0x800A....)
    and ``source``."""

    def __init__(self, number, description, code=None, source="kolvane"):
        super().__init__(number, description)
        self.number = number
        self.description = description
        self.code = code
        self.source = source

    def __str__(self):
        return f"{self.description} ({self.number})"


Entry = namedtuple("Entry", "index name size packed_size date attributes encrypted comment")
Entry.__doc__ = ("What the control tells of one entry (FileSize, FileSizeZ, FileDate, ...); "
                 "date is the exact modification time where the entry keeps one.")


class Control(_Control):
    __doc__ = _Control.__doc__

    def __init__(self, events=None):
        super().__init__()
        if events is not None:
            self.Advise(events)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.Close()
        return False

    def __len__(self):
        return self.FileCount()

    def __iter__(self):
        for index in range(self.FileCount()):
            yield self.entry(index)

    def entry(self, index):
        """The Entry at ``index`` (0-based; negative counts from the end). Attributes are
        the unsigned 32 bits as stored. IndexError beyond the entries."""
        count = self.FileCount()
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError(f"entry index out of range (the archive has {count})")
        if hasattr(self, "FileSize64"):  # sizes beyond 32 bits, where the control has them
            size, packed = int(self.FileSize64(index)), int(self.FileSizeZ64(index))
        else:
            size, packed = self.FileSize(index), self.FileSizeZ(index)
        return Entry(index, self.Filename(index), size, packed, self._exact_date(index),
                     self.FileAttribute(index) & 0xFFFFFFFF, self.IsCrypted(index),
                     self.FileComment(index))


    def _exact_date(self, index):
        """The entry's exact modification time (its extended timestamp or NTFS field) as a
        naive local datetime, to the microsecond; FileDate's DOS time where it keeps none."""
        record = self.entry_record(index)
        mtime = None if record is None else record.get("mtime")
        if mtime is not None:
            try:
                return _datetime.datetime.fromtimestamp(mtime)
            except (OverflowError, OSError, ValueError):
                pass
        return self.FileDate(index)


def open(path, password="", events=None):  # noqa: A001 - as zipfile and tarfile name theirs
    """A Control with the archive at ``path`` open."""
    control = Control(events)
    control.Password = password
    control.OpenZip(path)
    return control


def create(path, comment="", events=None):
    """A Control with a new archive begun at ``path``; ``Close`` finishes it."""
    control = Control(events)
    control.CreateZip(path, comment)
    return control


from .zip_file import (BadZipFile, BadZipfile, LargeZipFile, ZIP_BZIP2, ZIP_DEFLATED,  # noqa: E402
                       ZIP_LZMA, ZIP_STORED, ZipExtFile, ZipFile, ZipInfo, is_zipfile)
