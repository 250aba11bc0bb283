#!/usr/bin/env python3
"""Makes the programs' Windows icon from a frame the show rendered: a square
cut out of the PNG frame, scaled with nearest-neighbour sampling (so the
icon holds only colours the show drew), made round with an alpha channel
(as kelvarin-iconcrop makes the Linux icons: the share of each pixel inside
the disc inscribed in the square, counted at 4 x 4 points), stored as RGBA
PNG images in one .ico.

usage: make_icon.py FRAME.png X Y SIDE OUT.ico SIZE...
"""
import struct
import sys
import zlib


def decode_png(data):
    """(width, height, colour type, rows of bytes) of an 8-bit PNG image;
    ValueError for anything else."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, width, height, colour = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (0, 2, 4, 6):
                raise ValueError(f"not an 8-bit picture (depth {depth}, colour type {colour})")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    rows, stride, previous = [], width * step, bytearray(width * step)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(row)
        previous = row
    return width, height, colour, rows


def read_rgb(path):
    try:
        _, _, colour, rows = decode_png(open(path, "rb").read())
    except (ValueError, zlib.error, struct.error) as error:
        sys.exit(f"{path}: {error}")
    if colour != 2:
        sys.exit(f"{path}: not an 8-bit RGB picture")
    return rows


def disc_alpha(i, j, size):
    """Of the 4 x 4 points ((8i + 2a + 1) / 8, (8j + 2b + 1) / 8) of pixel (i, j),
    those within size / 2 of the square's centre, as 0 to 255."""
    radius = 4 * size
    inside = sum(1 for b in range(4) for a in range(4)
                 if (8 * i + 2 * a + 1 - radius) ** 2 + (8 * j + 2 * b + 1 - radius) ** 2 <= radius * radius)
    return inside * 255 // 16


def png(size, pixel):
    raw = b"".join(b"\0" + bytes(c for x in range(size) for c in (*pixel(x, y), disc_alpha(x, y, size)))
                   for y in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    frame, x0, y0, side, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    sizes = [int(s) for s in sys.argv[6:]]
    rows = read_rgb(frame)
    images = []
    for size in sizes:
        def pixel(x, y, size=size):
            sx, sy = x0 + x * side // size, y0 + y * side // size
            return rows[sy][sx * 3:sx * 3 + 3]
        images.append(png(size, pixel))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    open(out, "wb").write(header + entries + b"".join(images))


if __name__ == "__main__":
    main()
