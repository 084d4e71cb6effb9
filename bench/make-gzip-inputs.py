#!/usr/bin/env python3
"""Writes the inputs of gzip-input-bench.sh: the same 16-bit pixels (noise
over a smooth image, as a microscope gives) as ND2 frames of interleaved
channels, raw and zlib, and as gzip ICS files whose channels lie inside
their planes (order x y ch z) or outermost (x y z ch).

usage: make-gzip-inputs.py FOLDER SIDE TIMES PLANES CHANNELS
  FOLDER/raw.nd2 FOLDER/zlib.nd2        TIMES x PLANES frames of CHANNELS
  FOLDER/inside.ics FOLDER/outermost.ics  the first PLANES frames, with .ids
"""
import gzip
import importlib.util
import math
import os
import struct
import sys
import zlib
from array import array

spec = importlib.util.spec_from_file_location("make_nd2", os.path.join(os.path.dirname(__file__), "make-nd2.py"))
nd2 = importlib.util.module_from_spec(spec)
spec.loader.exec_module(nd2)

folder = sys.argv[1]
side, times, planes, channels = map(int, sys.argv[2:6])
samples = side * side * channels
noise = os.urandom(2 * samples)
# One frame, channels interleaved: a smooth field per channel and noise of
# a few dozen levels on it; later frames are rotations of it.
base = array("H", bytes(2 * samples))
for i in range(samples):
    pixel, c = divmod(i, channels)
    y, x = divmod(pixel, side)
    smooth = 900 + 150 * c + 600 * math.sin(x * 0.021 + c) * math.cos(y * 0.017)
    base[i] = max(0, int(smooth) + (noise[2 * i] + noise[2 * i + 1]) // 8)
base_bytes = base.tobytes()


def frame(f):
    k = (f * channels * 2 * 331) % len(base_bytes)
    return base_bytes[k:] + base_bytes[:k]


def channel_plane(f, c):
    values = array("H")
    values.frombytes(frame(f))
    return values[c::channels].tobytes()


for name, compressed in (("raw", False), ("zlib", True)):
    out = nd2.Nd2Writer(os.path.join(folder, name + ".nd2"))
    out.out.write(struct.pack("<IIQ", 0x0ABECEDA, 32, 64) + b"ND2 FILE SIGNATURE CHUNK NAME01!" +
                  b"Ver3.0".ljust(64, b"\0"))
    out.out.write(b"\0" * (4096 - out.out.tell()))
    attributes = nd2.level("SLxImageAttributes", [
        nd2.u32("uiWidth", side), nd2.u32("uiWidthBytes", side * 2 * channels), nd2.u32("uiHeight", side),
        nd2.u32("uiComp", channels), nd2.u32("uiBpcInMemory", 16), nd2.u32("uiBpcSignificant", 12),
        nd2.u32("uiSequenceCount", times * planes), nd2.u32("eCompression", 0 if compressed else 2)])
    experiment = nd2.level("SLxExperiment", nd2.loop(1, times, [nd2.f64("dPeriod", 1000.0)], nd2.level(
        "", nd2.loop(4, planes, [nd2.f64("dZStep", 0.5)], None))))
    out.chunk("ImageAttributesLV!", attributes)
    out.chunk("ImageMetadataLV!", experiment)
    out.chunk("ImageCalibrationLV|0!", nd2.level("SLxCalibration", [nd2.f64("dCalibration", 0.2)]))
    for f in range(times * planes):
        pixels = frame(f)
        out.chunk("ImageDataSeq|%d!" % f, struct.pack("<d", f * 100.0) + (zlib.compress(pixels, 6) if compressed
                                                                            else pixels))
    out.close()

for name, order in (("inside", "ch\tz"), ("outermost", "z\tch")):
    with open(os.path.join(folder, name + ".ics"), "w") as header:
        header.write("\t\nics_version\t1.0\nfilename\t%s\nlayout\tparameters\t5\nlayout\torder\tbits\tx\ty\t%s\n"
                     "layout\tsizes\t16\t%d\t%d\t%s\nlayout\tsignificant_bits\t16\n"
                     "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n"
                     "representation\tcompression\tgzip\nrepresentation\tbyte_order\t1\t2\nend\n" %
                     (name, order, side, side, "%d\t%d" % ((channels, planes) if name == "inside" else
                                                           (planes, channels))))
    with gzip.open(os.path.join(folder, name + ".ids"), "wb", compresslevel=1) as data:
        for outer in range(planes if name == "inside" else channels):
            for inner in range(channels if name == "inside" else planes):
                data.write(channel_plane(outer, inner) if name == "inside" else channel_plane(inner, outer))
