#!/usr/bin/env python3
"""Writes the fuzz seeds of a microscopy format into a folder of the build
tree: small files made here or by the benchmark's generators, so that no
file of that format is kept in the source tree.

usage: make-format-seeds.py czi|lif|ics FOLDER
"""

import gzip
import os
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench")


def ics_header(lines, end=True):
    return ("\t\n" + "".join("\t".join(line) + "\n" for line in lines) + ("end\n" if end else "")).encode()


def write_ics(folder):
    common = [("filename", "f"), ("layout", "parameters", "4")]
    unsigned = [("representation", "format", "integer"), ("representation", "sign", "unsigned")]
    with open(os.path.join(folder, "v1.ics"), "wb") as out:
        out.write(ics_header([("ics_version", "1.0")] + common + [
            ("layout", "order", "bits", "x", "y", "z"), ("layout", "sizes", "8", "4", "3", "2"),
            ("layout", "significant_bits", "8")] + unsigned + [
            ("parameter", "scale", "1.0", "0.1", "0.1", "0.3"),
            ("parameter", "units", "bits", "micrometer", "micrometer", "micrometer")], end=False))
    with open(os.path.join(folder, "v2_single.ics"), "wb") as out:
        out.write(ics_header([("ics_version", "2.0")] + common + [
            ("layout", "order", "bits", "x", "y", "ch", "t"), ("layout", "sizes", "16", "4", "3", "2", "2"),
            ("layout", "significant_bits", "8")] + unsigned + [("representation", "byte_order", "1", "2")]))
        out.write(bytes(range(96)))
    with open(os.path.join(folder, "v2_gzip.ics"), "wb") as out:
        out.write(ics_header([("ics_version", "2.0")] + common + [
            ("layout", "order", "bits", "x", "y", "z"), ("layout", "sizes", "8", "4", "3", "2")] + unsigned + [
            ("representation", "compression", "gzip")]))
        out.write(gzip.compress(bytes(range(24)), mtime=0))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("czi", "lif", "ics"):
        sys.exit(__doc__)
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "czi":
        for compression in ("none", "zstd0", "zstd1"):
            subprocess.run([sys.executable, os.path.join(BENCH, "make-czi.py"), "seed",
                            os.path.join(folder, compression + ".czi"), compression], check=True)
    elif kind == "lif":
        tiff = os.path.join(folder, "planes.tif")
        subprocess.run([sys.executable, os.path.join(BENCH, "make-lif.py"), os.path.join(folder, "planes.lif"),
                        tiff, "4", "3", "2", "2"], check=True)
        os.remove(tiff)
    else:
        write_ics(folder)


if __name__ == "__main__":
    main()
