#!/usr/bin/env python3
"""Writes a small seed corpus of archives into the folder given as the only argument:
stored, deflated, commented, streamed (data descriptors), empty, behind a stub, ZIP64
(extra blocks, end record and locator, 8-byte descriptors, behind a stub),
names that differ only in case, long names, names that try to leave the destination,
folder and link entries, entries that share their data, entries of every compression
method the reader decodes (BZip2, LZMA, XZ, and Zstandard when the zstd program is
present), and encrypted entries when the zip program is present."""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
import lzma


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


def zip64_everywhere(bytes_, stub=b""):
    """Rewrites an archive so that every central record keeps its sizes and offset in a
    ZIP64 block (its 32-bit fields all ones), and a ZIP64 end record and locator carry the
    directory's figures, the end record's fields all ones. Local headers stay as they are."""
    data = bytes(bytes_)
    end = data.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    comment = data[end + 22:]
    records = b""
    at = offset
    for _ in range(count):
        fixed = bytearray(data[at:at + 46])
        name, extra, note = struct.unpack_from("<HHH", fixed, 28)
        packed, plain = struct.unpack_from("<II", fixed, 20)
        local = struct.unpack_from("<I", fixed, 42)[0] + len(stub)
        variable = data[at + 46:at + 46 + name + extra + note]
        block = struct.pack("<HHQQQ", 1, 24, plain, packed, local)
        struct.pack_into("<II", fixed, 20, 0xFFFFFFFF, 0xFFFFFFFF)
        struct.pack_into("<I", fixed, 42, 0xFFFFFFFF)
        struct.pack_into("<H", fixed, 6, 45)
        struct.pack_into("<H", fixed, 30, extra + len(block))
        records += bytes(fixed) + variable[:name] + block + variable[name:]
        at += 46 + name + extra + note
    head = stub + data[:offset]
    directory = len(head)
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                            len(records), directory)
    locator = struct.pack("<IIQI", 0x07064B50, 0, directory + len(records), 1)
    end_record = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                             0xFFFFFFFF, len(comment))
    return head + records + zip64_end + locator + end_record + comment


def method_archive(method, entries, compress):
    """An archive whose entries' data `compress` made, under the method number given (for the
    methods zipfile does not write)."""
    local, central = bytearray(), bytearray()
    for name, data in entries:
        packed, crc, offset = compress(data), zlib.crc32(data), len(local)
        name = name.encode()
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x58C1, crc,
                             len(packed), len(data), len(name), 0) + name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0x58C1,
                               crc, len(packed), len(data), len(name), 0, 0, 0, 0, 0,
                               offset) + name
    return bytes(local + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries),
                                               len(entries), len(central), len(local), 0))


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
    seeds["zip64-everywhere.zip"] = zip64_everywhere(seeds["deflated.zip"])
    seeds["zip64-behind-stub.zip"] = zip64_everywhere(seeds["deflated.zip"], b"MZ" + b"\x00" * 100)
    # Streamed with ZIP64 local blocks: data descriptors with 8-byte sizes.
    stream64 = Unseekable()
    with zipfile.ZipFile(stream64, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(name, "w", force_zip64=True) as f:
                f.write(data)
    seeds["zip64-streamed.zip"] = bytes(stream64.data)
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
    def unicode_block(tag, text, stored):
        data = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + text.encode()
        return struct.pack("<HH", tag, len(data)) + data
    seeds["unicode-blocks.zip"] = archive_of([
        entry("name.txt", b"n", extra=unicode_block(0x7075, "n\u00e4me.txt", b"name.txt")),
        entry("up.txt", b"u", extra=unicode_block(0x7075, "../\u00fcp.txt", b"up.txt")),
        entry("stale.txt", b"s", extra=unicode_block(0x7075, "fresh.txt", b"other")),
        entry("note.txt", b"c", comment=b"note",
              extra=timestamp + unicode_block(0x6375, "n\u00f6te", b"note"))])
    seeds["kinds.zip"] = archive_of([
        entry("folder/", b"", external=0x10), entry("folder/file.txt", b"inside", 0x20),
        entry("link", b"/etc", external=(0o120777 << 16)),
        entry("link/through.txt", b"through"),
        entry("readonly.txt", b"ro", external=0x01 | (0o100444 << 16))])
    seeds["shared-data.zip"] = shared_data(archive_of(
        [entry("one.txt", text), entry("two.txt", text), entry("three.txt", text)]))
    seeds["many.zip"] = archive_of([entry("d%d/f%02d.txt" % (i % 4, i), b"%d" % i)
                                    for i in range(40)])
    methods = [("a.txt", text), ("b.bin", bytes(range(256)) * 3)]
    seeds["bzip2.zip"] = archive(methods, zipfile.ZIP_BZIP2)
    seeds["lzma.zip"] = archive(methods, zipfile.ZIP_LZMA)
    seeds["xz.zip"] = method_archive(95, methods, lambda d: lzma.compress(d, lzma.FORMAT_XZ))
    if shutil.which("zstd"):
        seeds["zstd.zip"] = method_archive(93, methods, lambda d: subprocess.run(
            ["zstd", "-q", "-c"], input=d, stdout=subprocess.PIPE, check=True).stdout)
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
