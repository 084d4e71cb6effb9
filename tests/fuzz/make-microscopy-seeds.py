#!/usr/bin/env python3
"""Writes the small synthetic seeds of the LSM record, OIB and OIF INI fuzz
targets: an LSM record with its channel and time-stamp blocks, a version 3
compound file holding OibInfo.txt, an OIF main file and one 16 x 16 plane
TIFF, and the main file alone.
Run from tests/fuzz: python3 make-microscopy-seeds.py"""
import struct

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


open("oibcorpus/seed.oib", "wb").write(compound())
open("oifcorpus/seed.oif", "wb").write(utf16(MAIN))
open("oifcorpus/info.txt", "wb").write(utf16(INFO))
open("lsmcorpus/record.bin", "wb").write(lsm_record())
