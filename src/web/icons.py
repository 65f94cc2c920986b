"""Writes the page's app icons as PNG (the manifest needs bitmaps to be installable): the
same picture as icon.svg, a white diamond on blue, drawn without any imaging library.
    python3 icons.py FOLDER"""

import pathlib
import struct
import sys
import zlib

BLUE = (0x1F, 0x5F, 0xAE)
WHITE = (0xFF, 0xFF, 0xFF)


def pixel(x, y, size):
    # In the icon's 64-unit square: a diamond of radius 22 with a hole of radius 10.
    u, v = (x + 0.5) * 64 / size - 32, (y + 0.5) * 64 / size - 32
    distance = abs(u) + abs(v)
    return WHITE if 10 <= distance <= 22 else BLUE


def png(size):
    rows = b"".join(b"\0" + bytes(c for x in range(size) for c in pixel(x, y, size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    folder = pathlib.Path(sys.argv[1])
    for size in (192, 512):
        (folder / f"icon-{size}.png").write_bytes(png(size))
