#!/usr/bin/env python3
"""Where kelvarin's bytes are, for the normal and the size build.

usage: bench/size_report.py NORMAL_BUILD SIZE_BUILD

First the packer's choice for kelvarin-64k: each coder's stub and payload
(the context-mixing coder's and LZMA's, from kelvarin-64k.sizes), and which
one the packer wrote, and how long each packed program takes to unpack:
the shortest of five runs of `--version` less the shortest of five of the
unpacked program's, on one core, with the machine's processor and load
(a benchmark: nothing fails on it). Then, for each build's kelvarin (built with debug
information: the normal build is RelWithDebInfo, the size build always has
-g), the stripped size, the packed size as LZMA and its stub would make it,
and, per folder of src/, the compressed bytes the folder costs: how
much shorter the compressed program gets when the bytes of the folder's
functions and data are zeroed. A symbol's folder is that of the source file
its debug information names; template code of the C++ library counts as
"c++ library", the generated built-in content as "generated", and what no
symbol covers (the ELF headers, dynamic linking tables, the start files)
as "unattributed". The compression is the packer's: the x86 branch filter
and LZMA with lc=3 lp=0 pb=0 at the highest setting; the shares are close
to what the packer's tuned stream gives.
"""
import concurrent.futures
import lzma
import os
import re
import subprocess
import sys
import tempfile
import time


def compressed_size(data):
    filters = [
        {"id": lzma.FILTER_X86},
        {"id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME, "lc": 3, "lp": 0, "pb": 0,
         "dict_size": 1 << 20},
    ]
    return len(lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters))


def strip(program, out):
    subprocess.run(["strip", "--strip-all", "-R", ".comment", "-R", ".gnu_debuglink", "-o", out, program],
                   check=True)


def load_segments(path):
    """(virtual address, file offset, file size) of each loaded segment."""
    text = subprocess.run(["readelf", "-lW", path], check=True, capture_output=True, text=True).stdout
    segments = []
    for line in text.splitlines():
        fields = line.split()
        if fields and fields[0] == "LOAD":
            segments.append((int(fields[2], 16), int(fields[1], 16), int(fields[4], 16)))
    return segments


def folder_of(path, source_dir, binary_dir):
    if not path:
        return None
    path = os.path.normpath(path)
    if binary_dir and path.startswith(binary_dir + os.sep):
        return "generated"
    src = os.path.join(source_dir, "src") + os.sep
    if path.startswith(src):
        rest = os.path.dirname(path[len(src):])
        # The backends and programs by their own folder (platform/sdl, app/show).
        parts = rest.split(os.sep)
        return "/".join(parts[:2]) if parts[0] in ("platform", "app") and len(parts) > 1 else parts[0]
    if "/c++/" in path or "/bits/" in path:
        return "c++ library"
    return "other sources"


def base_name(symbol):
    """A symbol's name without the suffixes the optimiser adds to copies."""
    return re.sub(r"(\.(lto_priv|constprop|isra|part|cold)\.\d+)+$", "", symbol)


def symbols(program, source_dir, binary_dir, known):
    """(address, size, folder) of every defined function and object. An
    object the debug information gives no file for (data after link-time
    optimisation) takes the folder `known` has for its name, from the other
    build; `known` gains every name placed here."""
    text = subprocess.run(["nm", "-S", "-l", "--defined-only", program], check=True, capture_output=True,
                          text=True).stdout
    found = []
    for line in text.splitlines():
        m = re.match(r"([0-9a-f]+) ([0-9a-f]+) ([a-zA-Z]) (\S+)(?:\t(\S+):\d+)?", line)
        if not m or m.group(3) in "bBUw":
            continue
        name = base_name(m.group(4))
        folder = folder_of(m.group(5), source_dir, binary_dir) or known.get(name)
        if folder is None:
            continue
        known.setdefault(name, folder)
        found.append((int(m.group(1), 16), int(m.group(2), 16), folder))
    return found


def zeroed(data, ranges):
    out = bytearray(data)
    for offset, size in ranges:
        out[offset:offset + size] = bytes(size)
    return bytes(out)


def report(build, source_dir, stub_bytes, known):
    program = os.path.join(build, "kelvarin")
    binary_dir = os.path.realpath(build)
    with tempfile.TemporaryDirectory() as scratch:
        stripped_path = os.path.join(scratch, "kelvarin")
        strip(program, stripped_path)
        data = open(stripped_path, "rb").read()
        segments = load_segments(stripped_path)

    def file_offset(address):
        for vaddr, offset, size in segments:
            if vaddr <= address < vaddr + size:
                return offset + address - vaddr
        return None

    by_folder = {}
    for address, size, folder in symbols(program, source_dir, binary_dir, known):
        offset = file_offset(address)
        if offset is not None:
            by_folder.setdefault(folder, []).append((offset, size))
    whole = compressed_size(data)
    folders = sorted(by_folder)
    with concurrent.futures.ProcessPoolExecutor() as pool:
        sizes = list(pool.map(compressed_size, [zeroed(data, by_folder[f]) for f in folders]))
    rows = [(f, sum(s for _, s in by_folder[f]), whole - z) for f, z in zip(folders, sizes)]
    rows.sort(key=lambda r: -r[2])
    attributed = sum(r[2] for r in rows)
    return {
        "stripped": len(data),
        "packed": whole + 1 + stub_bytes,
        "rows": rows,
        "unattributed": whole - attributed,
    }


def packer_choice(size_build):
    """{coder: (stub bytes, payload bytes)} and the chosen coder, from the
    sizes the packer wrote beside kelvarin-64k; ({}, None) without them."""
    path = os.path.join(size_build, "kelvarin-64k.sizes")
    coders, chosen = {}, None
    if os.path.exists(path):
        for line in open(path):
            fields = line.split()
            if len(fields) == 3:
                coders[fields[0]] = (int(fields[1]), int(fields[2]))
            elif len(fields) == 2 and fields[0] == "chosen":
                chosen = fields[1]
    return coders, chosen


def shortest_run(command, runs=5):
    """The shortest wall time of `runs` runs of command on one core (the
    one this process runs on)."""
    best = None
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    return best


def processor():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "an unknown processor"


def unpack_times(size_build, coders):
    """{coder: seconds} to unpack each packed kelvarin-64k, on one core."""
    if hasattr(os, "sched_setaffinity"):
        cores = sorted(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {cores[-1]})
    plain = shortest_run([os.path.join(size_build, "kelvarin"), "--version"])
    times = {}
    for coder in coders:
        packed = os.path.join(size_build, "kelvarin-64k." + coder)
        if os.path.exists(packed):
            times[coder] = max(0.0, shortest_run([packed, "--version"]) - plain)
    return times


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source_dir = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    normal, size = sys.argv[1], sys.argv[2]
    packed = os.path.join(size, "kelvarin-64k")
    coders, chosen = packer_choice(size)
    names = {"cm": "context mixing", "lzma": "LZMA"}
    if coders:
        times = unpack_times(size, coders)
        print("%-22s %8s %8s %8s %10s" % ("kelvarin-64k", "stub", "payload", "total", "unpacking"))
        for coder, (stub, payload) in sorted(coders.items()):
            print("%-22s %8d %8d %8d %8.3f s%s" % (names.get(coder, coder), stub, payload, stub + payload,
                                                  times.get(coder, float("nan")),
                                                  "  (chosen)" if coder == chosen else ""))
        print("unpacking timed on one core of %s, load average %.1f over %d cores" %
              (processor(), os.getloadavg()[0], os.cpu_count()))
        print()
    # The LZMA stub's own bytes, for the estimates below.
    stub_bytes = coders.get("lzma", (0, 0))[0]
    known = {}
    results = {name: report(build, source_dir, stub_bytes, known)
               for name, build in (("normal", normal), ("size", size))}
    print("%-22s %12s %12s" % ("", "normal", "size"))
    print("%-22s %12d %12d" % ("stripped", results["normal"]["stripped"], results["size"]["stripped"]))
    print("%-22s %12d %12d" % ("LZMA packed (estimate)", results["normal"]["packed"], results["size"]["packed"]))
    if os.path.exists(packed):
        print("%-22s %12s %12d" % ("kelvarin-64k", "", os.path.getsize(packed)))
    print()
    print("compressed bytes by folder (uncompressed bytes in brackets)")
    names = sorted({r[0] for res in results.values() for r in res["rows"]},
                   key=lambda n: -max((r[2] for res in results.values() for r in res["rows"] if r[0] == n),
                                      default=0))
    for name in names:
        cells = []
        for key in ("normal", "size"):
            row = next((r for r in results[key]["rows"] if r[0] == name), None)
            cells.append("%7d (%7d)" % (row[2], row[1]) if row else "%17s" % "-")
        print("%-22s %s %s" % (name, cells[0], cells[1]))
    print("%-22s %17d %17d" % ("unattributed", results["normal"]["unattributed"], results["size"]["unattributed"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
