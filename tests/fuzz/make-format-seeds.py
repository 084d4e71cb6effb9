#!/usr/bin/env python3
"""Writes the fuzz seeds of a microscopy format into a folder of the build
tree: small files made here or by the benchmark's generators, so that no
file of that format is kept in the source tree.

usage: make-format-seeds.py czi|lif|ics|mrc|lsm|oib|oif FOLDER
mrc: DV and MRC files (one reader); lsm: an LSM record with its channel and
time-stamp blocks; oib: a version 3 compound file holding OibInfo.txt, an
OIF main file and one 16 x 16 plane TIFF; oif: the main file alone.
"""

import gzip
import os
import struct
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


def raw_seed(big, fields, extended, data):
    """A 1024-byte DV or MRC header from (offset, format, value) fields in the
    given byte order, `extended` zero bytes of extended header, and `data`
    bytes counting up in steps of 7."""
    order = ">" if big else "<"
    header = bytearray(1024)
    for offset, kind, value in fields:
        struct.pack_into(order + kind, header, offset, value)
    struct.pack_into(order + "i", header, 92, extended)
    return bytes(header) + bytes(extended) + bytes(i * 7 % 256 for i in range(data))


def raw_sizes(x, y, z, mode, step):
    """Sizes, mode, sampling, cell steps and axis order 1, 2, 3 of a header."""
    return [(0, "i", x), (4, "i", y), (8, "i", z), (12, "i", mode), (28, "i", x),
                                   (32, "i", y), (36, "i", z), (40, "f", step[0]), (44, "f", step[1]),
                                   (48, "f", step[2]), (64, "i", 1), (68, "i", 2), (72, "i", 3)]


def write_raw(folder):
    # DV: its id, the time points and the plane sequence (0 ZTW, 1 WZT, 2
    # ZWT), the waves and their wavelengths.
    def dv(x, y, z, mode, step, times, sequence, waves, extra=()):
        return raw_sizes(x, y, z, mode, step) + [(96, "H", 0xC0A0), (180, "h", times), (182, "h", sequence),
                                                 (196, "h", waves), (198, "h", 488), (200, "h", 561),
                                                 (202, "h", 640)] + list(extra)
    # MRC: the map id and the machine stamp of its byte order.
    def mrc(x, y, z, mode, big=False, order=(1, 2, 3)):
        return raw_sizes(x, y, z, mode, (10.0, 10.0, 10.0)) + [
            (64, "i", order[0]), (68, "i", order[1]), (72, "i", order[2]), (208, "4s", b"MAP "),
            (212, "4s", b"\x11\x11\0\0" if big else b"DD\0\0")]
    seeds = {
        "dv_wzt_big.dv": (True, dv(3, 2, 6, 1, (0.2, 0.2, -0.5), 1, 1, 3), 0, 72),
        "dv_ztw.dv": (False, dv(4, 3, 8, 6, (0.1, 0.1, 0.3), 2, 0, 2, [(128, "h", 1), (130, "h", 2)]), 96, 192),
        "dv_zwt.dv": (False, dv(2, 2, 4, 2, (10.0, 10.0, 10.0), 2, 2, 2, [(130, "h", 2)]), 32, 64),
        "float16.mrc": (False, mrc(5, 2, 2, 12), 0, 40),
        "float32.mrc": (False, mrc(4, 3, 2, 2), 0, 96),
        "int8.mrc": (False, mrc(4, 4, 1, 0), 0, 16),
        "permuted_big.mrc": (True, mrc(3, 4, 2, 1, True, (3, 1, 2)), 64, 48),
    }
    for name, (big, fields, extended, data) in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(raw_seed(big, fields, extended, data))


def write_named(folder, files):
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


MAIN = """[Acquisition Parameters Common]
Acquisition Device="FV1000"
[Axis 0 Parameters Common]
AxisCode="X"
EndPosition=15.0
MaxSize=16
PixUnit="um"
StartPosition=0.0
[Axis 1 Parameters Common]
AxisCode="Y"
EndPosition=7.5
MaxSize=16
PixUnit="um"
StartPosition=0.0
[Axis 2 Parameters Common]
AxisCode="C"
MaxSize=1
[Axis 3 Parameters Common]
AxisCode="Z"
EndPosition=2000.0
MaxSize=0
PixUnit="nm"
StartPosition=0.0
[Axis 4 Parameters Common]
AxisCode="T"
EndPosition=100.0
MaxSize=0
PixUnit="ms"
StartPosition=0.0
[Channel 1 Parameters]
CH Name="CH1"
DyeName="Dye"
"""

INFO = """[OibSaveInfo]
MainFileName=Stream00002
Stream00002=seed.oif
Storage00001=seed.oif.files
Stream00001=Storage00001/s_C001.tif
"""


def utf16(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def tiff16x16():
    pixels = bytes((x * 16 + y) % 256 for y in range(16) for x in range(16))
    entries = [(256, 3, 1, 16), (257, 3, 1, 16), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 1), (278, 3, 1, 16), (279, 4, 1, 256)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHI", tag, kind, count) + (
            struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + pixels


def entry(name, kind, left, right, child, start, size):
    encoded = name.encode("utf-16-le") + b"\0\0"
    return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
            struct.pack("<III", left, right, child) + b"\0" * 36 + struct.pack("<IQ", start, size)
            ).ljust(128, b"\0")[:128]


def compound():
    none, end, fat_sector = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    info, main, plane = utf16(INFO), utf16(MAIN), tiff16x16()
    # The plane stream must reach the 4096-byte cutoff to lie in sectors.
    plane = plane.ljust(4096, b"\0")
    mini = b""
    mini_fat = []
    starts = []
    for stream in (info, main):
        starts.append(len(mini) // 64)
        count = (len(stream) + 63) // 64
        mini_fat += [len(mini_fat) + i + 1 for i in range(count - 1)] + [end]
        mini += stream.ljust(count * 64, b"\0")
    mini_sectors = (len(mini) + 511) // 512
    plane_sectors = len(plane) // 512
    # Sectors: 0 FAT, 1 directory, 2 mini FAT, then the mini stream, then the plane.
    fat = [fat_sector, end, end]
    first_mini = 3
    fat += [first_mini + i + 1 for i in range(mini_sectors - 1)] + [end]
    first_plane = first_mini + mini_sectors
    fat += [first_plane + i + 1 for i in range(plane_sectors - 1)] + [end]
    fat += [none] * (128 - len(fat))
    directory = (entry("Root Entry", 5, none, none, 1, first_mini, len(mini)) +
                 entry("OibInfo.txt", 2, none, 2, none, starts[0], len(info)) +
                 entry("Stream00001", 2, none, 3, none, first_plane, len(plane)) +
                 entry("Stream00002", 2, none, none, none, starts[1], len(main)))
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2, 1, end, 0) +
              struct.pack("<I", 0) + struct.pack("<I", none) * 108)
    mini_fat += [none] * (128 - len(mini_fat))
    return (header + struct.pack("<128I", *fat) + directory +
            struct.pack("<128I", *mini_fat) + mini.ljust(mini_sectors * 512, b"\0") + plane)


def lsm_record():
    record = bytearray(512)
    struct.pack_into("<IiiiiiI", record, 0, 0x0400494C, 512, 16, 16, 2, 2, 3)
    struct.pack_into("<ddd", record, 40, 0.5e-6, 0.5e-6, 2e-6)
    struct.pack_into("<d", record, 112, 0.0)
    names = b"".join(struct.pack("<i", len(n) + 1) + n + b"\0" for n in (b"Ch1", b"Ch2"))
    block = struct.pack("<iiiiii", 24 + 8 + len(names), 2, 2, 24, 32, 0) + struct.pack("<II", 0xFF00, 0xFF) + names
    struct.pack_into("<I", record, 108, len(record))
    stamps = struct.pack("<ii", 8 + 24, 3) + struct.pack("<ddd", 1.0, 2.0, 3.5)
    struct.pack_into("<I", record, 132, len(record) + len(block))
    return bytes(record) + block + stamps

def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("czi", "lif", "ics", "mrc", "lsm", "oib", "oif"):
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
    elif kind == "ics":
        write_ics(folder)
    elif kind == "mrc":
        write_raw(folder)
    elif kind == "lsm":
        write_named(folder, {"record.bin": lsm_record()})
    elif kind == "oib":
        write_named(folder, {"seed.oib": compound()})
    else:
        write_named(folder, {"seed.oif": utf16(MAIN), "info.txt": utf16(INFO)})


if __name__ == "__main__":
    main()
