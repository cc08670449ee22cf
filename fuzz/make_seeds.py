#!/usr/bin/env python3
"""Writes a small seed corpus of archives into the folder given as the only argument:
stored, deflated, commented, streamed (data descriptors), empty, behind a stub, ZIP64,
names that differ only in case, long names, names that try to leave the destination,
folder and link entries, entries that share their data, and encrypted entries when the zip
program is present."""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile


class Unseekable(io.RawIOBase):
    """A write-only stream that cannot seek, so entries get data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def archive(entries, compression, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
        z.comment = comment
    return buffer.getvalue()


def entry(name, data, external=0, comment=b"", extra=b""):
    info = zipfile.ZipInfo(name, date_time=(2024, 6, 1, 12, 0, 0))
    info.external_attr = external
    info.comment = comment
    info.extra = extra
    info.compress_type = zipfile.ZIP_DEFLATED
    return info, data


def archive_of(infos, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for info, data in infos:
            z.writestr(info, data)
        z.comment = comment
    return buffer.getvalue()


def shared_data(bytes_):
    """Points every central record after the first at the first entry's local header."""
    data = bytearray(bytes_)
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    at = offset
    for index in range(count):
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        if index > 0:
            struct.pack_into("<I", data, at + 42, 0)
        at += 46 + name + extra + comment
    return bytes(data)


def zip64_archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(name, "w", force_zip64=True) as f:
                f.write(data)
    return buffer.getvalue()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text = b"central directory local header " * 20
    entries = [("a.txt", text), ("dir/", b""), ("b.bin", bytes(range(256)))]
    seeds = {
        "stored.zip": archive(entries, zipfile.ZIP_STORED),
        "deflated.zip": archive(entries, zipfile.ZIP_DEFLATED, b"archive comment"),
        "empty.zip": archive([], zipfile.ZIP_STORED, b"empty"),
    }
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    seeds["streamed.zip"] = bytes(stream.data)
    seeds["stub.zip"] = b"MZ" + b"\x00" * 200 + seeds["deflated.zip"]
    seeds["zip64.zip"] = zip64_archive(entries)
    timestamp = struct.pack("<HHBI", 0x5455, 5, 1, 1717243200)
    seeds["case.zip"] = archive_of([entry("README", b"upper"), entry("readme", b"lower"),
                                    entry("ReadMe", text, comment=b"mixed"),
                                    entry("README", b"again", extra=timestamp)])
    deep = "".join("folder%02d/" % i for i in range(30)) + "file.txt"
    seeds["long-names.zip"] = archive_of([entry(deep, text), entry("x" * 300, b"x"),
                                          entry("x" * 256, b"y")])
    seeds["leaving.zip"] = archive_of([
        entry("../up.txt", b"up"), entry("/absolute.txt", b"abs"),
        entry("a/../../b.txt", b"b"), entry("c:\\drive.txt", b"c"),
        entry("dir\\..\\..\\back.txt", b"back"), entry("./dot/./x.txt", b"x")])
    seeds["kinds.zip"] = archive_of([
        entry("folder/", b"", external=0x10), entry("folder/file.txt", b"inside", 0x20),
        entry("link", b"/etc", external=(0o120777 << 16)),
        entry("link/through.txt", b"through"),
        entry("readonly.txt", b"ro", external=0x01 | (0o100444 << 16))])
    seeds["shared-data.zip"] = shared_data(archive_of(
        [entry("one.txt", text), entry("two.txt", text), entry("three.txt", text)]))
    seeds["many.zip"] = archive_of([entry("d%d/f%02d.txt" % (i % 4, i), b"%d" % i)
                                    for i in range(40)])
    if shutil.which("zip"):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "a.txt"), "wb") as f:
                f.write(text)
            for name, args in (("encrypted.zip", ["-P", "password"]),
                               ("encrypted-stored.zip", ["-0", "-P", "password"])):
                subprocess.run(["zip", "-q", *args, name, "a.txt"], cwd=work, check=True)
                with open(os.path.join(work, name), "rb") as f:
                    seeds[name] = f.read()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
