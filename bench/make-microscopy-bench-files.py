#!/usr/bin/env python3
"""Writes the same 16-bit pixels as an uncompressed TIFF stack and as Zeiss
LSM, Olympus OIB and Olympus OIF inputs, for lsm-oib-bench.sh.

usage: make-microscopy-bench-files.py FOLDER X Y Z C
  FOLDER/stack.tif   an ImageJ stack of Z * C pages, plane (z, c) at page z * C + c
  FOLDER/stack.lsm   Z pages of C planar channels, each with a thumbnail
  FOLDER/stack.oib   a compound file of one TIFF stream per plane
  FOLDER/stack.oif   the same as a main file and stack.oif.files/"""
import os
import struct
import sys

folder, width, height, depth, channels = sys.argv[1], *map(int, sys.argv[2:6])
plane_bytes = width * height * 2
noise = os.urandom(plane_bytes + 4096)


def plane(z, c):
    shift = (z * channels + c) * 2 % 4096
    return noise[shift:shift + plane_bytes]


def directory(entries, next_offset, at):
    """A classic TIFF directory at `at`; values that do not fit follow it."""
    body = struct.pack("<H", len(entries))
    extra = b""
    extra_at = at + 2 + 12 * len(entries) + 4
    for tag, kind, values in entries:
        size = {1: 1, 2: 1, 3: 2, 4: 4}[kind]
        packed = b"".join(struct.pack({1: "<B", 3: "<H", 4: "<I"}[kind], v) for v in values) if kind != 2 else values
        if tag == 34412:
            packed = values
            values = packed
        if len(packed) <= 4:
            body += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0")
        else:
            body += struct.pack("<HHII", tag, kind, len(packed) // size, extra_at + len(extra))
            extra += packed
    return body + struct.pack("<I", next_offset) + extra


def plain_page(offset, description=b""):
    page = [(256, 4, [width]), (257, 4, [height]), (258, 3, [16]), (259, 3, [1]), (262, 3, [1]),
            (273, 4, [offset]), (277, 3, [1]), (278, 4, [height]), (279, 4, [plane_bytes])]
    if description:
        page.insert(5, (270, 2, description + b"\0"))
    return page


def write_tiff(path, planes):
    """The planes as an ImageJ stack, so that the image has the others' Z and C."""
    description = f"ImageJ=1.54f\nimages={depth * channels}\nchannels={channels}\nslices={depth}\n".encode()
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", 0))
        previous = 4
        for index, data in enumerate(planes):
            offset = out.tell()
            out.write(data)
            at = out.tell()
            out.seek(previous)
            out.write(struct.pack("<I", at))
            out.seek(at)
            page = plain_page(offset, description if index == 0 else b"")
            out.write(directory(page, 0, at))
            previous = at + 2 + 12 * len(page)


def single_tiff(data):
    return b"II*\0" + struct.pack("<I", 8 + len(data)) + data + directory(plain_page(8), 0, 8 + len(data))


def write_lsm(path):
    record = bytearray(512)
    struct.pack_into("<IiiiiiiI", record, 0, 0x0400494C, 512, width, height, depth, channels, 1, 2)
    struct.pack_into("<ddd", record, 40, 0.2e-6, 0.2e-6, 1e-6)
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", 0))
        previous = 4
        for z in range(depth):
            offset = out.tell()
            for c in range(channels):
                out.write(plane(z, c))
            thumb = out.tell()
            out.write(b"\0" * 4)
            image = [(254, 4, [0]), (256, 4, [width]), (257, 4, [height]), (258, 3, [16] * channels),
                     (259, 3, [1]), (262, 3, [1]),
                     (273, 4, [offset + c * plane_bytes for c in range(channels)]), (277, 3, [channels]),
                     (278, 4, [height]), (279, 4, [plane_bytes] * channels), (284, 3, [2])]
            if z == 0:
                image.append((34412, 1, bytes(record)))
            at = out.tell()
            out.seek(previous)
            out.write(struct.pack("<I", at))
            out.seek(at)
            first = directory(image, 0, at)
            thumb_at = at + len(first)
            out.write(directory(image, thumb_at, at))
            out.write(directory([(254, 4, [1]), (256, 4, [2]), (257, 4, [2]), (258, 3, [8]), (259, 3, [1]),
                                 (262, 3, [1]), (273, 4, [thumb]), (277, 3, [1]), (278, 4, [2]),
                                 (279, 4, [4])], 0, thumb_at))
            previous = thumb_at + 2 + 12 * 10


def main_file():
    text = "[Acquisition Parameters Common]\n"
    for n, (code, size, end, unit) in enumerate([("X", width, 0.2 * (width - 1), "um"),
                                                 ("Y", height, 0.2 * (height - 1), "um"),
                                                 ("C", channels, channels, "Ch"),
                                                 ("Z", depth, 1000.0 * (depth - 1), "nm"),
                                                 ("T", 0, 0, "ms")]):
        text += (f"[Axis {n} Parameters Common]\nAxisCode=\"{code}\"\nEndPosition={end}\nMaxSize={size}\n"
                 f"PixUnit=\"{unit}\"\nStartPosition=0.0\n")
    for c in range(channels):
        text += f"[Channel {c + 1} Parameters]\nCH Name=\"CH{c + 1}\"\n"
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def plane_name(z, c):
    return f"s_C{c + 1:03d}Z{z + 1:03d}.tif"


def pad_utf16(data, size):
    """UTF-16 text padded with spaces to `size` bytes: at the cutoff, a stream
    lies in sectors, so the file needs no mini stream."""
    return data + b" \0" * max(0, (size - len(data)) // 2)


def write_oib(path):
    sector = 4096
    main = pad_utf16(main_file(), sector)
    names = [(z, c) for z in range(depth) for c in range(channels)]
    info = "[OibSaveInfo]\nMainFileName=Stream00000\nStream00000=stack.oif\n"
    info += "".join(f"Stream{i + 1:05d}=Storage00001/{plane_name(z, c)}\n" for i, (z, c) in enumerate(names))
    info = pad_utf16(b"\xff\xfe" + info.replace("\n", "\r\n").encode("utf-16-le"), sector)
    streams = [("OibInfo.txt", info), ("Stream00000", main)]
    streams += [(f"Stream{i + 1:05d}", single_tiff(plane(z, c))) for i, (z, c) in enumerate(names)]
    # Sectors: the FAT first, then the directory, then the streams.
    entries = 1 + len(streams)
    directory_sectors = (entries * 128 + sector - 1) // sector
    data_sectors = sum((len(s) + sector - 1) // sector for _, s in streams)
    fat_sectors = 1
    while fat_sectors * 1024 < fat_sectors + directory_sectors + data_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    fat = [0xFFFFFFFD] * fat_sectors
    first_directory = len(fat)
    fat += [len(fat) + i + 1 for i in range(directory_sectors - 1)] + [end]
    starts = []
    for _, data in streams:
        count = (len(data) + sector - 1) // sector
        starts.append(len(fat))
        fat += [len(fat) + i + 1 for i in range(count - 1)] + [end]
    fat += [free] * (fat_sectors * 1024 - len(fat))
    def entry(name, kind, right, child, start, size):
        encoded = name.encode("utf-16-le") + b"\0\0"
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", free, right, child) + b"\0" * 36 + struct.pack("<IQ", start, size))
    table = entry("Root Entry", 5, free, 1, end, 0)
    for i, (name, data) in enumerate(streams):
        table += entry(name, 2, i + 2 if i + 1 < len(streams) else free, free, starts[i], len(data))
    table = table.ljust(directory_sectors * sector, b"\0")
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIIII", directory_sectors, fat_sectors, first_directory, 0, 4096,
                                      end, 0, end, 0) +
              struct.pack("<109I", *(list(range(fat_sectors)) + [free] * (109 - fat_sectors))))
    with open(path, "wb") as out:
        out.write(header.ljust(sector, b"\0"))
        out.write(struct.pack(f"<{len(fat)}I", *fat))
        out.write(table)
        for _, data in streams:
            out.write(data.ljust((len(data) + sector - 1) // sector * sector, b"\0"))


def write_oif(path):
    os.makedirs(path + ".files", exist_ok=True)
    with open(path, "wb") as out:
        out.write(main_file())
    for z in range(depth):
        for c in range(channels):
            with open(os.path.join(path + ".files", plane_name(z, c)), "wb") as out:
                out.write(single_tiff(plane(z, c)))


os.makedirs(folder, exist_ok=True)
write_tiff(os.path.join(folder, "stack.tif"), (plane(z, c) for z in range(depth) for c in range(channels)))
write_lsm(os.path.join(folder, "stack.lsm"))
write_oib(os.path.join(folder, "stack.oib"))
write_oif(os.path.join(folder, "stack.oif"))
