#!/usr/bin/env python3
"""Writes the small archives that the Windows stub's dialog test extracts, into the folder
named on the command line:
  plain.zip      a.txt, the folder entry docs/, docs/b.txt (several blocks), ../escape.txt
  crypted.zip    s1.txt and s2.txt, encrypted with the password "secret" (traditional
                 encryption, a fixed encryption header so that "wrong" always fails the check)
  damaged.zip    bad.txt, whose stored data has one byte changed, then good.txt
  badheader.zip  a.txt, whose local header lost its signature, then b.txt
"""
import os
import struct
import sys
import zipfile
import zlib

PASSWORD = b"secret"
WRONG_PASSWORD = b"wrong"
B_CONTENT = b"".join(b"line %d\n" % i for i in range(2000))


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = crc_table()


class Keys:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for byte in password:
            self.update(byte)

    def update(self, byte):
        k0, k1, k2 = self.k
        k0 = TABLE[(k0 ^ byte) & 0xFF] ^ (k0 >> 8)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = TABLE[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8)
        self.k = [k0, k1, k2]

    def stream_byte(self):
        temp = (self.k[2] | 2) & 0xFFFF
        return ((temp * (temp ^ 1)) >> 8) & 0xFF

    def encrypt(self, data):
        out = bytearray()
        for byte in data:
            out.append(byte ^ self.stream_byte())
            self.update(byte)
        return bytes(out)

    def decrypt(self, data):
        out = bytearray()
        for byte in data:
            plain = byte ^ self.stream_byte()
            self.update(plain)
            out.append(plain)
        return bytes(out)


def write_crypted(path, entries):
    """Stored entries, encrypted; the header's last byte is the CRC's high byte."""
    body, directory = bytearray(), bytearray()
    for name, data in entries:
        crc = zlib.crc32(data)
        header = bytes(range(1, 12)) + bytes([crc >> 24])
        assert Keys(WRONG_PASSWORD).decrypt(header)[-1] != crc >> 24, "pick another header"
        secret = Keys(PASSWORD).encrypt(header + data)
        fields = (20, 1, 0, 0, 0x21, crc, len(secret), len(data), len(name))
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields, 0) + name + secret
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, *fields, 0, 0, 0, 0,
                                 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + directory + end)
    with zipfile.ZipFile(path) as check:  # a peer reads what was written
        for name, data in entries:
            assert check.read(name.decode(), pwd=PASSWORD) == data


def write_plain(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def main():
    out = sys.argv[1]
    write_plain(os.path.join(out, "plain.zip"),
                [("a.txt", b"alpha\n"), ("docs/", b""), ("docs/b.txt", B_CONTENT),
                 ("../escape.txt", b"escape\n")])
    write_crypted(os.path.join(out, "crypted.zip"),
                  [(b"s1.txt", b"first secret\n"), (b"s2.txt", b"second secret\n")])

    damaged = os.path.join(out, "damaged.zip")
    with zipfile.ZipFile(damaged, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("bad.txt", b"bad data here\n")
        archive.writestr("good.txt", b"good\n")
    data = bytearray(open(damaged, "rb").read())
    at = data.index(b"bad data here")
    data[at] ^= 0x20
    open(damaged, "wb").write(data)

    badheader = os.path.join(out, "badheader.zip")
    with zipfile.ZipFile(badheader, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("a.txt", b"a\n")
        archive.writestr("b.txt", b"b\n")
    data = bytearray(open(badheader, "rb").read())
    data[3] = 0x05  # PK\3\4 no longer
    open(badheader, "wb").write(data)


if __name__ == "__main__":
    main()
