#!/usr/bin/env python3
"""Writes a LIF file of X x Y uint16 planes, C channels interleaved per Z
plane (X, Y, C, Z as the instrument stores them), and an uncompressed
multi-page TIFF of the same planes in the same order, for comparing the
two readers on the same pixels.

usage: make-lif.py OUT.lif OUT.tif X Y Z C
"""
import struct
import sys


def utf16(text):
    return text.encode("utf-16le")


def planes(x, y, count):
    # One pattern, shifted per plane, so that planes differ but cost
    # nothing to make.
    pattern = bytearray(2 * x * y)
    for i in range(x * y):
        struct.pack_into("<H", pattern, 2 * i, (i * 7 + i // x * 13) & 0xFFFF)
    for k in range(count):
        shift = (k * 4099 * 2) % len(pattern)
        yield bytes(pattern[shift:] + pattern[:shift])


def write_lif(path, x, y, z, c):
    plane = 2 * x * y
    size = plane * c * z
    channels = "".join(
        '<ChannelDescription DataType="0" ChannelTag="0" Resolution="16" LUTName="Gray" '
        f'BytesInc="{k * plane}"/>' for k in range(c))
    dimensions = (
        f'<DimensionDescription DimID="1" NumberOfElements="{x}" Origin="0" Length="{(x - 1) * 1e-7}" '
        'Unit="m" BytesInc="2"/>'
        f'<DimensionDescription DimID="2" NumberOfElements="{y}" Origin="0" Length="{(y - 1) * 1e-7}" '
        f'Unit="m" BytesInc="{2 * x}"/>'
        f'<DimensionDescription DimID="3" NumberOfElements="{z}" Origin="0" Length="{(z - 1) * 5e-7}" '
        f'Unit="m" BytesInc="{plane * c}"/>')
    xml = ('<LMSDataContainerHeader Version="2"><Element Name="bench"><Data><Experiment/></Data>'
           '<Memory Size="0" MemoryBlockID="MemBlock_0"/><Children><Element Name="stack"><Data><Image>'
           f'<ImageDescription><Channels>{channels}</Channels><Dimensions>{dimensions}</Dimensions>'
           f'</ImageDescription></Image></Data><Memory Size="{size}" MemoryBlockID="MemBlock_1"/>'
           '<Children/></Element></Children></Element></LMSDataContainerHeader>')
    text = utf16(xml)
    with open(path, "wb") as out:
        out.write(struct.pack("<II", 0x70, 5 + len(text)) + b"\x2a" + struct.pack("<I", len(text) // 2) + text)
        for index, block in ((0, 0), (1, size)):
            name = utf16(f"MemBlock_{index}")
            out.write(struct.pack("<II", 0x70, 14 + len(name)) + b"\x2a" + struct.pack("<Q", block) + b"\x2a" +
                      struct.pack("<I", len(name) // 2) + name)
        for data in planes(x, y, z * c):
            out.write(data)


def write_tiff(path, x, y, count):
    plane = 2 * x * y
    # Header, then each page's strip followed by its directory of 9 entries.
    entries = 9
    directory = 2 + 12 * entries + 4
    with open(path, "wb") as out:
        out.write(b"II*\x00" + struct.pack("<I", 8 + plane))
        offset = 8
        for k, data in enumerate(planes(x, y, count)):
            out.write(data)
            strip = offset
            offset += plane
            following = 0 if k == count - 1 else offset + directory + plane
            tags = [(256, 4, x), (257, 4, y), (258, 3, 16), (259, 3, 1), (262, 3, 1), (273, 4, strip),
                    (277, 3, 1), (278, 4, y), (279, 4, plane)]
            out.write(struct.pack("<H", entries))
            for tag, kind, value in tags:
                out.write(struct.pack("<HHII", tag, kind, 1, value))
            out.write(struct.pack("<I", following))
            offset += directory


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    lif, tif = sys.argv[1], sys.argv[2]
    x, y, z, c = (int(value) for value in sys.argv[3:])
    write_lif(lif, x, y, z, c)
    write_tiff(tif, x, y, z * c)


if __name__ == "__main__":
    main()
