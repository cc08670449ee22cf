#!/usr/bin/env python3
"""Writes a small seed corpus of archives into the folder given as the only argument:
stored, deflated, commented, streamed (data descriptors), empty, behind a stub, and
encrypted when the zip program is present."""
import io
import os
import shutil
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
