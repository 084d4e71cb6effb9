#!/usr/bin/env python3
"""Writes a large ND2 file (version 3 chunks, uncompressed 16-bit frames of
two interleaved channels, a time loop around a Z loop) and a TIFF of the
same pixels: one page per frame, the two channels as contiguous samples.

usage: make-nd2.py OUT.nd2 OUT.tif SIDE TIMES PLANES
"""
import struct
import sys
from array import array


def utf16(text):
    return text.encode("utf-16le") + b"\0\0"


def item(kind, name):
    return bytes([kind, len(name) + 1]) + utf16(name)


def u32(name, value):
    return item(3, name) + struct.pack("<I", value)


def f64(name, value):
    return item(6, name) + struct.pack("<d", value)


def text(name, value):
    return item(8, name) + utf16(value)


def level(name, items):
    head = item(11, name)
    body = b"".join(items)
    return head + struct.pack("<IQ", len(items), len(head) + 12 + len(body)) + body + b"\0" * 8 * len(items)


def loop(kind, count, parameters, inner):
    items = [u32("eType", kind), level("uLoopPars", [u32("uiCount", count)] + parameters),
             u32("uiNextLevelCount", 1 if inner else 0), level("ppNextLevelEx", [inner] if inner else [])]
    return items


def chunk_header(name, length):
    # Names are padded so that data starts on a 4 KiB page, as writers do.
    return struct.pack("<IIQ", 0x0ABECEDA, len(name) + (-(16 + len(name)) % 4096), length)


class Nd2Writer:
    def __init__(self, path):
        self.out = open(path, "wb")
        self.map = b""

    def chunk(self, name, data):
        name = name.encode()
        offset = self.out.tell()
        header = chunk_header(name, len(data))
        pad = struct.unpack("<I", header[4:8])[0] - len(name)
        self.out.write(header + name + b"\0" * pad + data)
        self.map += name + struct.pack("<QQ", offset, len(data))

    def close(self):
        signature = b"ND2 CHUNK MAP SIGNATURE 0000001!"
        offset = self.out.tell()
        data = self.map + signature + struct.pack("<QQ", offset, 0)
        self.out.write(struct.pack("<IIQ", 0x0ABECEDA, 32, len(data)) + b"ND2 FILEMAP SIGNATURE NAME 0001!" + data)
        self.out.write(signature + struct.pack("<Q", offset))
        self.out.close()


def main():
    nd2_path, tif_path, side, times, planes = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
    frames = times * planes
    # One frame of a smooth pattern with noise; later frames are rotations.
    base = array("H", ((x * 7 + (x // side) * 3 + (x * 2654435761 >> 20) % 97) & 0x0FFF for x in range(side * side * 2)))
    base_bytes = base.tobytes()
    shift = 2 * 2 * 331

    def frame(f):
        k = (f * shift) % len(base_bytes)
        return base_bytes[k:] + base_bytes[:k]

    nd2 = Nd2Writer(nd2_path)
    nd2.out.write(struct.pack("<IIQ", 0x0ABECEDA, 32, 64) + b"ND2 FILE SIGNATURE CHUNK NAME01!" + b"Ver3.0".ljust(64, b"\0"))
    nd2.out.write(b"\0" * (4096 - nd2.out.tell()))
    attributes = level("SLxImageAttributes", [
        u32("uiWidth", side), u32("uiWidthBytes", side * 4), u32("uiHeight", side), u32("uiComp", 2),
        u32("uiBpcInMemory", 16), u32("uiBpcSignificant", 12), u32("uiSequenceCount", frames),
        u32("eCompression", 2)])
    experiment = level("SLxExperiment", loop(1, times, [f64("dPeriod", 1000.0)],
                                             level("", loop(4, planes, [f64("dZStep", 0.5)], None))))
    channels = level("SLxPictureMetadata", [level("sPicturePlanes", [level("sPlaneNew", [
        level("a0", [u32("uiColor", 0x00FF00), text("sDescription", "green")]),
        level("a1", [u32("uiColor", 0x0000FF), text("sDescription", "red")])])])])
    nd2.chunk("ImageAttributesLV!", attributes)
    nd2.chunk("ImageMetadataLV!", experiment)
    nd2.chunk("ImageMetadataSeqLV|0!", channels)
    nd2.chunk("ImageCalibrationLV|0!", level("SLxCalibration", [f64("dCalibration", 0.2)]))
    for f in range(frames):
        nd2.chunk("ImageDataSeq|%d!" % f, struct.pack("<d", f * 100.0) + frame(f))
    nd2.close()

    # The TIFF: the frames back to back, then one directory per page.
    page = side * side * 4
    with open(tif_path, "wb") as tif:
        tif.write(b"II*\0" + struct.pack("<I", 0))
        for f in range(frames):
            tif.write(frame(f))
        first = tif.tell()
        tif.seek(4)
        tif.write(struct.pack("<I", first))
        tif.seek(first)
        entries = 10
        directory = 2 + entries * 12 + 4
        for f in range(frames):
            start = tif.tell()
            following = start + directory if f + 1 < frames else 0
            tags = [(256, 4, 1, side), (257, 4, 1, side), (258, 3, 2, 16 | 16 << 16), (259, 3, 1, 1), (262, 3, 1, 1),
                    (273, 4, 1, 8 + f * page), (277, 3, 1, 2), (278, 4, 1, side), (279, 4, 1, page), (284, 3, 1, 1)]
            tif.write(struct.pack("<H", entries))
            for tag, kind, count, value in tags:
                tif.write(struct.pack("<HHII", tag, kind, count, value))
            tif.write(struct.pack("<I", following))


if __name__ == "__main__":
    main()
