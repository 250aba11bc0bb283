#!/usr/bin/env python3
"""Checks that every image of the programs' icons is round: an RGBA PNG
(alone, or each image of a Windows .ico) whose four corner pixels are fully
transparent and whose centre is opaque.

usage: check_icon_alpha.py ICON.png|ICON.ico...
Exit status 0 when every image is so; 1, with one line for each image that
is not, otherwise.
"""
import struct
import sys
import zlib


def pixels(png):
    """(width, height, colour type, rows of bytes) of an 8-bit PNG."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG image")
    at, idat = 8, b""
    width = height = colour = 0
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8:
                raise ValueError(f"{depth}-bit samples")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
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


def images(path):
    data = open(path, "rb").read()
    if not path.endswith(".ico"):
        return [(path, data)]
    count = struct.unpack("<HHH", data[:6])[2]
    found = []
    for n in range(count):
        size, offset = struct.unpack("<II", data[6 + 16 * n + 8:6 + 16 * n + 16])
        found.append((f"{path} image {n + 1}", data[offset:offset + size]))
    return found


def problem(image):
    try:
        width, height, colour, rows = pixels(image)
    except (ValueError, KeyError, zlib.error, struct.error) as error:
        return f"cannot be read ({error})"
    if colour != 6:
        return f"is {width}x{height} without an alpha channel (colour type {colour})"
    alpha = lambda x, y: rows[y][4 * x + 3]
    corners = [alpha(x, y) for x in (0, width - 1) for y in (0, height - 1)]
    if any(corners):
        return f"is {width}x{height} with corners of alpha {corners}, not transparent"
    if alpha(width // 2, height // 2) != 255:
        return f"is {width}x{height} with a centre of alpha {alpha(width // 2, height // 2)}, not opaque"
    return None


def main():
    failed = False
    for path in sys.argv[1:]:
        for name, image in images(path):
            said = problem(image)
            if said:
                print(f"{name} {said}")
                failed = True
    if len(sys.argv) < 2:
        print("usage: check_icon_alpha.py ICON.png|ICON.ico...")
        failed = True
    sys.exit(1 if failed else 0)


main()
