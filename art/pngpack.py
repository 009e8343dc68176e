#!/usr/bin/env python3
"""Repacks rendered PNGs and assembles the icon containers, with the standard library only.

  pngpack.py rgb|rgba SRC DST   re-encode SRC as 8-bit RGB (over white) or RGBA, compressed hard
  pngpack.py ico DST PNG...     an .ico whose entries are the given PNG pictures, in that order
  pngpack.py icns DST TYPE=PNG...  an .icns with one PNG chunk per OSType (icp4, ic07, ...)

rsvg-convert always writes RGBA; the opaque images are meant to be plain RGB, and smaller.
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    """Returns (width, height, rows of RGBA bytes) for an 8-bit RGB or RGBA PNG."""
    idat = b""
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError("only 8-bit, non-interlaced RGB or RGBA is handled")
        elif kind == b"IDAT":
            idat += body
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + prev[i]) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + prev[i]) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, prev[i], c)) & 255
        rows.append(bytes(line) if bpp == 4 else add_alpha(line))
        prev = line
    return width, height, rows


def add_alpha(line):
    out = bytearray()
    for i in range(0, len(line), 3):
        out += line[i:i + 3] + b"\xff"
    return bytes(out)


def flatten_on_white(row):
    out = bytearray()
    for i in range(0, len(row), 4):
        r, g, b, a = row[i:i + 4]
        # rsvg-convert writes unpremultiplied colour; blend it over white.
        out += bytes(((v * a + 255 * (255 - a)) + 127) // 255 for v in (r, g, b))
    return bytes(out)


def filter_rows(rows, bpp):
    """Chooses per row the filter with the smallest sum of magnitudes, the usual heuristic."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for line in rows:
        best = None
        for kind in range(5):
            f = bytearray(len(line))
            for i in range(len(line)):
                a = line[i - bpp] if i >= bpp else 0
                c = prev[i - bpp] if i >= bpp else 0
                predictor = (0, a, prev[i], (a + prev[i]) >> 1, paeth(a, prev[i], c))[kind]
                f[i] = (line[i] - predictor) & 255
            score = sum(v if v < 128 else 256 - v for v in f)
            if best is None or score < best[0]:
                best = (score, kind, f)
        out.append(best[1])
        out += best[2]
        prev = line
    return bytes(out)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode(width, height, rows, rgb):
    if rgb:
        rows = [flatten_on_white(r) for r in rows]
    bpp = 3 if rgb else 4
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2 if rgb else 6, 0, 0, 0)
    idat = zlib.compress(filter_rows(rows, bpp), 9)
    return SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def repack(mode, src, dst):
    with open(src, "rb") as f:
        width, height, rows = decode(f.read())
    with open(dst, "wb") as f:
        f.write(encode(width, height, rows, mode == "rgb"))


def png_size(data):
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            return struct.unpack(">II", body[:8])
    raise ValueError("PNG without IHDR")


def make_ico(dst, pngs):
    pictures = [open(p, "rb").read() for p in pngs]
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    entries, bodies = b"", b""
    for data in pictures:
        width, height = png_size(data)
        # A dimension of 256 is written as 0 in the directory.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                               offset)
        offset += len(data)
        bodies += data
    with open(dst, "wb") as f:
        f.write(header + entries + bodies)


def make_icns(dst, pairs):
    body = b""
    for pair in pairs:
        kind, path = pair.split("=", 1)
        data = open(path, "rb").read()
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
    with open(dst, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main(argv):
    if len(argv) == 4 and argv[1] in ("rgb", "rgba"):
        repack(argv[1], argv[2], argv[3])
    elif len(argv) >= 4 and argv[1] == "ico":
        make_ico(argv[2], argv[3:])
    elif len(argv) >= 4 and argv[1] == "icns":
        make_icns(argv[2], argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
