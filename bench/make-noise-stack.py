#!/usr/bin/env python3
"""Writes an uncompressed ImageJ stack of 16-bit noise that no code compresses,
for space-stop-bench.sh.

usage: make-noise-stack.py OUT.tif X Y Z"""
import os, struct, sys
path, width, height, depth = sys.argv[1], *map(int, sys.argv[2:5])
plane_bytes = width * height * 2
desc = f"ImageJ=1.54f\nimages={depth}\nslices={depth}\n".encode() + b"\0"
with open(path, "wb") as out:
    out.write(b"II*\0" + struct.pack("<I", 0))
    previous = 4
    for z in range(depth):
        offset = out.tell()
        out.write(os.urandom(plane_bytes))
        at = out.tell()
        out.seek(previous); out.write(struct.pack("<I", at)); out.seek(at)
        entries = [(256, 4, width), (257, 4, height), (258, 3, 16), (259, 3, 1), (262, 3, 1)]
        n = 9 + (1 if z == 0 else 0)
        extra_at = at + 2 + 12 * n + 4
        body = struct.pack("<H", n)
        for tag, kind, v in entries:
            body += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<H", v) + b"\0\0" if kind == 3 else struct.pack("<I", v))
        if z == 0:
            body += struct.pack("<HHII", 270, 2, len(desc), extra_at)
        for tag, kind, v in [(273, 4, offset), (277, 3, 1), (278, 4, height), (279, 4, plane_bytes)]:
            body += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<H", v) + b"\0\0" if kind == 3 else struct.pack("<I", v))
        body += struct.pack("<I", 0)
        if z == 0: body += desc
        out.write(body)
        previous = at + 2 + 12 * n
