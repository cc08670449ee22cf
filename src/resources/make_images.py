#!/usr/bin/env python3
"""Writes icon 1 (32 x 32 and 16 x 16, 16 colours) and the toolbox bitmap 1 (16 x 16,
16 colours) as .ico and .bmp files from the pixel rows of kolvane_icon.h, so that the
Windows resources and the drawing of the Linux build come from one picture."""
import re
import struct
import sys


def read_header(path):
    text = open(path, encoding="ascii").read()

    def rows(name):
        block = re.search(name + r"\[[A-Za-z]+\] = \{(.*?)\};", text, re.S).group(1)
        return re.findall(r'"([^"]*)"', block)

    palette = [tuple(int(v) for v in m) for m in
               re.findall(r"\{(\d+), (\d+), (\d+)\}", text.split("Palette16[16] = {")[1].split("};")[0])]
    return palette, rows("Icon32"), rows("ToolboxBitmap16")


def index(pixel):
    return int(pixel, 16) if pixel != "." else 0


def dib(rows, palette, with_mask):
    """A 4-bit bottom-up device-independent bitmap; with_mask adds the AND mask of an icon."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2 if with_mask else size, 1, 4, 0,
                         0, 0, 0, 16, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    stride = ((size * 4 + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            value = index(pixel)
            line[x // 2] |= value << (4 if x % 2 == 0 else 0)
        pixels += bytes(line)
    mask = b""
    if with_mask:
        mask_stride = ((size + 31) // 32) * 4
        for row in reversed(rows):
            line = bytearray(mask_stride)
            for x, pixel in enumerate(row):
                if pixel == ".":
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(line)
    return header + colours + pixels + mask


def write_icon(path, images):
    entries, data = b"", b""
    offset = 6 + 16 * len(images)
    for rows, body in images:
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), offset + len(data))
        data += body
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + entries + data)


def main():
    header, icon_path, bitmap_path = sys.argv[1:4]
    palette, icon32, toolbox16 = read_header(header)
    icon16 = [row[::2] for row in icon32[::2]]
    write_icon(icon_path, [(icon32, dib(icon32, palette, True)), (icon16, dib(icon16, palette, True))])
    body = dib(toolbox16, palette, False)
    with open(bitmap_path, "wb") as out:
        out.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40 + 64) + body)


if __name__ == "__main__":
    main()
