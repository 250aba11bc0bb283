#!/usr/bin/env python3
"""Checks that every image of the programs' icons is round: an RGBA PNG
(alone, or each image of a Windows .ico) whose four corner pixels are fully
transparent and whose centre is opaque.

usage: check_icon_alpha.py ICON.png|ICON.ico...
Exit status 0 when every image is so; 1, with one line for each image that
is not, otherwise.
"""
import os
import struct
import sys
import zlib

# The PNG reader of the Windows icon's maker (no bytecode left in the
# source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "windows"))
from make_icon import decode_png  # noqa: E402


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
        width, height, colour, rows = decode_png(image)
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
