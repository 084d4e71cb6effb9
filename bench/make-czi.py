#!/usr/bin/env python3
"""Synthetic CZI files for the CZI benchmark and the fuzz seeds.

usage: make-czi.py mosaic CZI TIFF WIDTH HEIGHT TILE [none|zstd1]
         one Gray16 plane of WIDTH x HEIGHT in TILE x TILE tiles, and the
         same pixels as an uncompressed TIFF
       make-czi.py directory CZI COUNT
         COUNT 4 x 4 Gray8 tiles on 4 scenes: a large directory
       make-czi.py seed CZI [none|zstd0|zstd1]
         a tiny file with metadata, two scenes and a time stamps attachment
"""
import array
import struct
import subprocess
import sys


def segment(name, data):
    padded = data + b"\0" * (-len(data) % 32)
    return name.ljust(16, b"\0") + struct.pack("<qq", len(padded), len(data)) + padded


def entry(pixel_type, position, compression, dims):
    head = b"DV" + struct.pack("<iqiiB5si", pixel_type, position, 0, compression, 0, b"", len(dims))
    return head + b"".join(struct.pack("<4siifi", n, s, z, 0.0, z) for n, s, z in dims)


class Writer:
    def __init__(self, out):
        self.out = out
        self.out.write(segment(b"ZISRAWFILE", b"\0" * 80))
        self.position = self.out.tell()
        self.entries = []

    def subblock(self, pixel_type, compression, dims, data):
        e = entry(pixel_type, self.position, compression, dims)
        head = struct.pack("<iiq", 0, 0, len(data)) + e
        head += b"\0" * max(0, 256 - len(head))
        seg = segment(b"ZISRAWSUBBLOCK", head + data)
        self.out.write(seg)
        self.entries.append(e)
        self.position += len(seg)

    def attachment(self, name, content_type, data):
        position = self.position
        seg = segment(b"ZISRAWATTACH", struct.pack("<q", len(data)).ljust(256, b"\0") + data)
        self.out.write(seg)
        self.position += len(seg)
        return b"A1" + b"\0" * 10 + struct.pack("<qi", position, 0) + b"\0" * 16 + \
            content_type.ljust(8, b"\0") + name.ljust(80, b"\0")

    def finish(self, xml=b"", attachments=()):
        metadata = 0
        if xml:
            metadata = self.position
            seg = segment(b"ZISRAWMETADATA", struct.pack("<ii", len(xml), 0).ljust(256, b"\0") + xml)
            self.out.write(seg)
            self.position += len(seg)
        attachment_directory = 0
        if attachments:
            attachment_directory = self.position
            seg = segment(b"ZISRAWATTDIR", struct.pack("<i", len(attachments)).ljust(256, b"\0") +
                          b"".join(attachments))
            self.out.write(seg)
            self.position += len(seg)
        directory = self.position
        header = struct.pack("<i", len(self.entries)).ljust(128, b"\0")
        self.out.write(segment(b"ZISRAWDIRECTORY", header + b"".join(self.entries)))
        self.out.seek(32 + 52)
        self.out.write(struct.pack("<qqiq", directory, metadata, 0, attachment_directory))


def zstd1(data):
    # Hi/lo byte packing: every low byte, then every high byte.
    packed = data[0::2] + data[1::2]
    frame = subprocess.run(["zstd", "-q", "-c", "-1"], input=packed, capture_output=True, check=True).stdout
    return b"\3\1\1" + frame


def zstd0(data):
    return subprocess.run(["zstd", "-q", "-c", "-1"], input=data, capture_output=True, check=True).stdout


def write_tiff(path, width, height, rows):
    """Uncompressed Gray16 TIFF, strips of 16 rows; `rows(y)` gives row y's bytes."""
    strip_rows = 16
    strips = (height + strip_rows - 1) // strip_rows
    row_bytes = width * 2
    data_start = 8
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", 0))
        for y in range(height):
            out.write(rows(y))
        ifd = out.tell()
        offsets_at = ifd + 2 + 9 * 12 + 4
        counts_at = offsets_at + 4 * strips
        tags = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 16), (259, 3, 1, 1), (262, 3, 1, 1),
                (273, 4, strips, offsets_at), (277, 3, 1, 1), (278, 4, 1, strip_rows),
                (279, 4, strips, counts_at)]
        out.write(struct.pack("<H", len(tags)))
        for tag, kind, count, value in tags:
            out.write(struct.pack("<HHII", tag, kind, count, value))
        out.write(struct.pack("<I", 0))
        out.write(array.array("I", [data_start + s * strip_rows * row_bytes for s in range(strips)]).tobytes())
        out.write(array.array("I", [min(strip_rows, height - s * strip_rows) * row_bytes
                                    for s in range(strips)]).tobytes())
        out.seek(4)
        out.write(struct.pack("<I", ifd))


def mosaic(czi, tiff, width, height, tile, compression):
    # Row y of the plane is pattern[y % 4096 : y % 4096 + width]: 12-bit
    # values with some structure, so that zstd has something to do.
    pattern = array.array("H", [(i * 7 + (i >> 6) * 13) & 0x0FFF for i in range(width + 4096)]).tobytes()

    def row(y, left, count):
        start = 2 * (y % 4096 + left)
        return pattern[start:start + 2 * count]

    with open(czi, "wb") as out:
        writer = Writer(out)
        for top in range(0, height, tile):
            for left in range(0, width, tile):
                w, h = min(tile, width - left), min(tile, height - top)
                data = b"".join(row(top + y, left, w) for y in range(h))
                code = 0
                if compression == "zstd1":
                    data, code = zstd1(data), 6
                writer.subblock(1, code, [(b"X", left, w), (b"Y", top, h), (b"C", 0, 1)], data)
        writer.finish(b"<ImageDocument><Metadata><Scaling><Items><Distance Id=\"X\"><Value>1e-7</Value>"
                      b"</Distance><Distance Id=\"Y\"><Value>1e-7</Value></Distance></Items></Scaling>"
                      b"</Metadata></ImageDocument>")
    if tiff != "-":
        write_tiff(tiff, width, height, lambda y: row(y, 0, width))


def directory(czi, count):
    side = 1
    while side * side * 4 < count:
        side += 1
    with open(czi, "wb") as out:
        writer = Writer(out)
        data = bytes(range(16))
        for i in range(count):
            scene, index = divmod(i, side * side)
            x, y = 4 * (index % side) + 10000 * scene, 4 * (index // side)
            writer.subblock(0, 0, [(b"X", x, 4), (b"Y", y, 4), (b"C", 0, 1), (b"S", scene, 1),
                                   (b"M", index, 1)], data)
        writer.finish()


def seed(czi, compression):
    xml = (b"<ImageDocument><Metadata><Information><Image><Dimensions><Channels>"
           b"<Channel Id=\"Channel:0\" Name=\"DAPI\"><Color>#FF0000FF</Color></Channel></Channels>"
           b"<S><Scenes><Scene Index=\"1\" Name=\"A1\"/></Scenes></S><T><Positions><Interval>"
           b"<Increment>2.5</Increment></Interval></Positions></T></Dimensions></Image></Information>"
           b"<Scaling><Items><Distance Id=\"X\"><Value>2e-7</Value></Distance>"
           b"<Distance Id=\"Z\"><Value>1e-6</Value></Distance></Items></Scaling></Metadata></ImageDocument>")
    with open(czi, "wb") as out:
        writer = Writer(out)
        for t in range(2):
            for scene in range(2):
                for tile in range(2):
                    data = bytes((3 * i + t + tile) & 0xFF for i in range(2 * 6 * 4))
                    code = 0
                    if compression == "zstd1":
                        data, code = zstd1(data), 6
                    elif compression == "zstd0":
                        data, code = zstd0(data), 5
                    writer.subblock(1, code, [(b"X", 4 * tile + 100 * scene, 6), (b"Y", tile, 4),
                                              (b"C", 0, 1), (b"T", t, 1), (b"S", scene, 1),
                                              (b"M", tile, 1)], data)
        # A pyramid level, not read.
        writer.subblock(1, 0, [(b"X", 0, 10), (b"Y", 0, 5), (b"C", 0, 1), (b"S", 0, 1)], bytes(2 * 5 * 2))
        stamps = writer.attachment(b"TimeStamps", b"CZTIMS", struct.pack("<iidd", 24, 2, 0.0, 2.5))
        writer.finish(xml, [stamps])


def main():
    if len(sys.argv) >= 7 and sys.argv[1] == "mosaic":
        mosaic(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
               sys.argv[7] if len(sys.argv) > 7 else "none")
    elif len(sys.argv) == 4 and sys.argv[1] == "directory":
        directory(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "seed":
        seed(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "none")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
