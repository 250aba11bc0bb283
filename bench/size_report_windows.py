#!/usr/bin/env python3
"""Where kelvarin-64k.exe's bytes are: per folder of src/, per library the
link took members from (its link map, kelvarin-size.map) and for the
import and unwind sections, the compressed bytes each costs in the
Windows size build, as bench/size_report.py counts them for Linux: how
much shorter the stripped program compresses (x86 filter, LZMA) when
that part's bytes are zeroed. The packer's own stream is about an eighth
shorter; the shares are close to its.

usage: bench/size_report_windows.py SIZE_WINDOWS_BUILD   (cmake --preset size-windows: build-size-windows)
"""
import concurrent.futures, os, re, struct, subprocess, sys

# The measure and the zeroing are the Linux report's (no bytecode left in
# the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from size_report import compressed_size, zeroed

def sections(data):
    """(virtual address, file offset, raw size, name) of each section, and the image base."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    base = struct.unpack_from("<Q", data, pe + 24 + 24)[0]
    out = []
    for i in range(count):
        at = pe + 24 + optional + 40 * i
        name = data[at:at + 8].rstrip(b"\0").decode()
        vsize, va, raw, ptr = struct.unpack_from("<IIII", data, at + 8)
        out.append((base + va, ptr, min(raw, vsize), name))
    return out, base

def folder_of(path, source_dir, binary_dir):
    path = os.path.normpath(path)
    if path.startswith(binary_dir + os.sep):
        return "generated"
    src = os.path.join(source_dir, "src") + os.sep
    if path.startswith(src):
        parts = os.path.dirname(path[len(src):]).split(os.sep)
        return "/".join(parts[:2]) if parts[0] in ("platform", "app") and len(parts) > 1 else parts[0]
    if "/c++/" in path or "/bits/" in path:
        return "c++ library headers"
    if "mingw-w64-crt" in path or "/build/" in path:
        return "mingw run-time"
    return "other sources"

def library_of(map_path):
    """address -> library for the archive members in the link map."""
    ranges = []
    lines = open(map_path).read().split("\n")
    started = False
    for i, line in enumerate(lines):
        if line.startswith("Linker script and memory map"):
            started = True
        if not started:
            continue
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if not m and re.match(r"^ (\.\S+)$", line) and i + 1 < len(lines):
            m2 = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", lines[i + 1])
            if m2:
                m = (None, line.strip(), m2.group(1), m2.group(2), m2.group(3))
        if not m:
            continue
        sec, addr, size, where = (m.group(1), m.group(2), m.group(3), m.group(4)) if hasattr(m, "group") else m[1:]
        lib = re.search(r"lib([A-Za-z0-9_+]+)\.a\(", where)
        if lib and not sec.startswith((".debug", ".bss")) and int(size, 16):
            ranges.append((int(addr, 16), int(size, 16), "lib" + lib.group(1)))
    return ranges

def main():
    build = os.path.realpath(sys.argv[1])
    source_dir = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    program = os.path.join(build, "kelvarin-size.exe")
    stripped = os.path.join(build, "kelvarin-size.stripped.exe")
    data = open(stripped, "rb").read()
    secs, base = sections(data)

    def offset(address, size):
        for va, ptr, raw, _ in secs:
            if va <= address < va + raw:
                return ptr + address - va, min(size, va + raw - address)
        return None

    # COFF symbols carry no size: each runs to the next symbol of its
    # section. The source file of a function is its first address's line
    # in the debug information (addr2line); data has none and counts as
    # "show data" unless a library's member holds it.
    nm = subprocess.run(["x86_64-w64-mingw32-nm", "--defined-only", program], check=True,
                        capture_output=True, text=True).stdout
    marks = []
    for line in nm.splitlines():
        m = re.match(r"([0-9a-f]+) ([a-zA-Z]) (\S+)", line)
        if m and m.group(2) in "TtRrDd" and not m.group(3).startswith("."):
            marks.append((int(m.group(1), 16), m.group(2) in "Tt"))
    marks.sort()
    def section_end(address):
        for va, ptr, raw, _ in secs:
            if va <= address < va + raw:
                return va + raw
        return address
    spans = []
    for i, (address, code) in enumerate(marks):
        end = section_end(address)
        if i + 1 < len(marks) and marks[i + 1][0] < end:
            end = marks[i + 1][0]
        if end > address:
            spans.append((address, end - address, code))
    lines = subprocess.run(["x86_64-w64-mingw32-addr2line", "-e", program] + [hex(a) for a, _, c in spans if c],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    files = iter(lines)
    by = {}
    library_spans = library_of(os.path.join(build, "kelvarin-size.map"))
    def in_library(address):
        for start, size, lib in library_spans:
            if start <= address < start + size:
                return True
        return False
    for address, size, code in spans:
        path = next(files).split(":")[0] if code else ""
        if in_library(address):
            continue
        folder = folder_of(path, source_dir, build) if path and path != "??" else ("show code" if code else "show data")
        placed = offset(address, size)
        if placed:
            by.setdefault(folder, []).append(placed)
    for address, size, lib in library_spans:
        placed = offset(address, size)
        if placed:
            by.setdefault(lib, []).append(placed)
    for va, ptr, raw, name in secs:
        if name in (".pdata", ".xdata", ".idata"):
            by.setdefault("section " + name, []).append((ptr, raw))
    whole = compressed_size(data)

    names = sorted(by)
    with concurrent.futures.ProcessPoolExecutor(max_workers=4) as pool:
        sizes = list(pool.map(compressed_size, [zeroed(data, by[n]) for n in names]))
    rows = sorted(((n, sum(s for _, s in by[n]), whole - z) for n, z in zip(names, sizes)), key=lambda r: -r[2])
    print(f"kelvarin-size.exe stripped {len(data)} B, compressed {whole} B (x86 filter + LZMA)")
    print(f"{'part':28} {'linked B':>9} {'compressed B':>12}")
    for n, linked, packed in rows:
        print(f"{n:28} {linked:9} {packed:12}")

main()
