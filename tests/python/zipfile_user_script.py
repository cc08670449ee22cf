"""A script written for the standard library's zipfile: write, append, read, stream, extract,
passwords and errors. Run in a scratch folder holding secret.zip (secret.txt, password
"pw", traditional encryption). test_zip_file.py runs it as it is and with its import
changed to kolvane; both runs must print the same lines."""

import os
import zipfile

BLOB = bytes(range(256)) * 300 + b"\0\0tail\0"

with zipfile.ZipFile("new.zip", "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as zf:
    zf.comment = b"made by a script"
    zf.writestr("blob.bin", BLOB)
    zf.writestr("notes/hello.txt", "Hello, w\u00f6rld\n")
    zf.writestr("stored.txt", b"stored as is", compress_type=zipfile.ZIP_STORED)
    with open("from-disk.txt", "wb") as f:
        f.write(b"a file on disk\n")
    zf.write("from-disk.txt", arcname="disk/file.txt")

with zipfile.ZipFile("new.zip", "a") as zf:
    zf.writestr("appended.txt", b"one more")

with zipfile.ZipFile(os.path.abspath("new.zip")) as zf:
    print("names", zf.namelist())
    print("comment", zf.comment)
    for info in zf.infolist():
        print("info", info.filename, info.file_size, info.compress_type, hex(info.CRC),
              info.is_dir(), len(info.date_time))
    print("sizes stored", zf.getinfo("stored.txt").compress_size)
    print("exact", zf.read("blob.bin") == BLOB)
    print("text", zf.read("notes/hello.txt").decode())
    with zf.open("blob.bin") as stream:
        head = stream.read(10)
        rest = stream.read()
    print("stream", head == BLOB[:10], head + rest == BLOB)
    print("testzip", zf.testzip())
    print("iterate", [name for name in zf.namelist()])
    written = zf.extract("notes/hello.txt", "out")
    print("extract", os.path.relpath(written), open(written, "rb").read())
    zf.extractall("all")
    print("extractall", sorted(os.path.relpath(os.path.join(d, f), "all")
                               for d, _, fs in os.walk("all") for f in fs))
    try:
        zf.read("missing.txt")
    except KeyError:
        print("missing KeyError")

with zipfile.ZipFile("secret.zip") as zf:
    for pwd in (None, b"wrong"):
        try:
            zf.read("secret.txt", pwd=pwd)
        except RuntimeError as error:
            print("password", pwd, "RuntimeError", "password" in str(error))
    print("read with pwd", zf.read("secret.txt", pwd=b"pw"))
    zf.setpassword(b"pw")
    print("setpassword", zf.open("secret.txt").read())
    zf.extract("secret.txt", "secret-out")
    print("secret extracted", open(os.path.join("secret-out", "secret.txt"), "rb").read())

with open("not-a-zip.zip", "wb") as f:
    f.write(b"this is plain text, not an archive\n" * 10)
for path, expected in (("not-a-zip.zip", zipfile.BadZipFile), ("absent.zip", FileNotFoundError),
                       (".", IsADirectoryError)):
    try:
        zipfile.ZipFile(path)
    except expected:
        print("error", path, expected.__name__)

try:
    with zipfile.ZipFile("new.zip", "x"):
        pass
except FileExistsError:
    print("mode x FileExistsError")
print("is_zipfile", zipfile.is_zipfile("new.zip"), zipfile.is_zipfile("not-a-zip.zip"))
