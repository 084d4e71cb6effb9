#!/usr/bin/env python3
"""Writes the same 16-bit volume as an uncompressed multi-page TIFF and as
DV, MRC and ICS/IDS files, for the raw-format benchmark.

usage: make-raw-formats.py FOLDER X Y Z C
The samples are 12-bit noise, each plane the first one's bytes rotated, so
that every plane differs and deflate has realistic work. Writes
FOLDER/stack.tif, stack.dv, stack.mrc, stack.ics and stack.ids; C channels
(DV waves, TIFF pages channel after Z, ICS "ch"; MRC has Z x C sections).
"""
import os
import struct
import sys


def planes(x, y, count):
    base = bytearray(os.urandom(2 * x * y))
    for i in range(1, len(base), 2):
        base[i] &= 0x0F
    base = bytes(base)
    step = 2 * 977
    for p in range(count):
        shift = (p * step) % len(base)
        yield base[shift:] + base[:shift]


def write_tiff(path, x, y, count):
    plane_bytes = 2 * x * y
    entries = 10
    ifd_bytes = 2 + 12 * entries + 4
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", 8))
        position = 8
        for p, plane in enumerate(planes(x, y, count)):
            data = position + ifd_bytes
            following = data + plane_bytes if p + 1 < count else 0
            tags = [(256, 4, x), (257, 4, y), (258, 3, 16), (259, 3, 1), (262, 3, 1),
                    (273, 4, data), (277, 3, 1), (278, 4, y), (279, 4, plane_bytes), (284, 3, 1)]
            out.write(struct.pack("<H", entries))
            for tag, kind, value in tags:
                packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
                out.write(struct.pack("<HHI", tag, kind, 1) + packed)
            out.write(struct.pack("<I", following))
            out.write(plane)
            position = data + plane_bytes


def mrc_header(x, y, sections, mode):
    header = bytearray(1024)
    struct.pack_into("<4i", header, 0, x, y, sections, mode)
    struct.pack_into("<3i", header, 28, x, y, sections)
    struct.pack_into("<3i", header, 64, 1, 2, 3)
    return header


def write_dv(path, x, y, z, c):
    header = mrc_header(x, y, z * c, 6)
    struct.pack_into("<3f", header, 40, 0.1, 0.1, 0.3)
    struct.pack_into("<h", header, 96, -16224)
    struct.pack_into("<2h", header, 180, 1, 0)
    struct.pack_into("<h", header, 196, c)
    for w in range(c):
        struct.pack_into("<h", header, 198 + 2 * w, 500 + 50 * w)
    write_raw(path, header, x, y, z * c)


def write_mrc(path, x, y, sections):
    header = mrc_header(x, y, sections, 6)
    struct.pack_into("<3f", header, 40, 4.0 * x, 4.0 * y, 4.0 * sections)
    header[208:212] = b"MAP "
    header[212:214] = b"\x44\x44"
    write_raw(path, header, x, y, sections)


def write_raw(path, header, x, y, count):
    with open(path, "wb") as out:
        out.write(header)
        for plane in planes(x, y, count):
            out.write(plane)


def write_ics(folder, x, y, z, c):
    lines = ["ics_version\t1.0", "filename\tstack", "layout\tparameters\t5",
             "layout\torder\tbits\tx\ty\tz\tch", f"layout\tsizes\t16\t{x}\t{y}\t{z}\t{c}",
             "layout\tsignificant_bits\t12", "representation\tformat\tinteger",
             "representation\tsign\tunsigned", "representation\tbyte_order\t1\t2",
             "parameter\tscale\t1\t0.1\t0.1\t0.3\t1",
             "parameter\tunits\tbits\tmicrometer\tmicrometer\tmicrometer\tundefined"]
    with open(os.path.join(folder, "stack.ics"), "w") as out:
        out.write("\t\n" + "\n".join(lines) + "\n")
    write_raw(os.path.join(folder, "stack.ids"), b"", x, y, z * c)


def main():
    folder = sys.argv[1]
    x, y, z, c = (int(value) for value in sys.argv[2:6])
    write_tiff(os.path.join(folder, "stack.tif"), x, y, z * c)
    write_dv(os.path.join(folder, "stack.dv"), x, y, z, c)
    write_mrc(os.path.join(folder, "stack.mrc"), x, y, z * c)
    write_ics(folder, x, y, z, c)


if __name__ == "__main__":
    main()
