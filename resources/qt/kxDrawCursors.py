#!/usr/bin/env python3
"""Draws the program's mouse-pointer images (64 x 64, shown at 32 x 32 logical
pixels) as PNG files, with the standard library only. Run it from this folder:
    python3 kxDrawCursors.py
Every shape is a white stroke with a black outline on a transparent ground,
drawn in the 32-pixel coordinates of the pointer's hot spot."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from kxPng import write_png  # noqa: E402

SIZE = 64
SCALE = 2
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    def __init__(self):
        self.pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
        self.strokes = []

    def line(self, x0, y0, x1, y1):
        self.strokes.append(("line", x0, y0, x1, y1))

    def circle(self, cx, cy, r):
        self.strokes.append(("circle", cx, cy, r))

    def dot(self, cx, cy):
        self.strokes.append(("dot", cx, cy))

    def arrow(self, x0, y0, x1, y1, head=5):
        """A shaft from (x0, y0) with a head at (x1, y1)."""
        self.line(x0, y0, x1, y1)
        angle = math.atan2(y1 - y0, x1 - x0)
        for side in (-1, 1):
            a = angle + math.pi + side * math.pi / 5
            self.line(x1, y1, x1 + head * math.cos(a), y1 + head * math.sin(a))

    @staticmethod
    def _distance(stroke, x, y):
        kind = stroke[0]
        if kind == "line":
            _, x0, y0, x1, y1 = stroke
            dx, dy = x1 - x0, y1 - y0
            length = dx * dx + dy * dy
            t = 0 if length == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length))
            return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))
        if kind == "circle":
            _, cx, cy, r = stroke
            return abs(math.hypot(x - cx, y - cy) - r)
        _, cx, cy = stroke
        return max(0.0, math.hypot(x - cx, y - cy) - 1.5)

    def render(self):
        for py in range(SIZE):
            for px in range(SIZE):
                x, y = (px + 0.5) / SCALE, (py + 0.5) / SCALE
                d = min((self._distance(s, x, y) for s in self.strokes), default=99)
                if d <= 0.6:
                    self.pixels[py][px] = WHITE
                elif d <= 1.4:
                    self.pixels[py][px] = BLACK
        return self

    def write(self, path):
        write_png(path, SIZE, SIZE, lambda x, y: self.pixels[y][x])


def cross(c, cx=16, cy=16, r=9, gap=2):
    c.line(cx - r, cy, cx - gap, cy)
    c.line(cx + gap, cy, cx + r, cy)
    c.line(cx, cy - r, cx, cy - gap)
    c.line(cx, cy + gap, cx, cy + r)


def minimal(c, centre, toggle, tracks):
    if centre == "cross":
        cross(c, 14, 16, 6, 1)
    else:
        c.dot(14, 16)
    if toggle:
        c.circle(25, 8, 3)
    if tracks:
        c.line(21, 24, 29, 24)
        c.line(21, 28, 29, 28)


def sign(c, plus, multiple):
    cross(c, 15, 16, 8, 2)
    c.line(22, 26, 28, 26)
    if plus:
        c.line(25, 23, 25, 29)
    if multiple:
        c.line(22, 30, 28, 30)


DIRECTIONS = {
    "e": (1, 0), "ne": (1, -1), "n": (0, -1), "nw": (-1, -1),
    "w": (-1, 0), "sw": (-1, 1), "s": (0, 1), "se": (1, 1),
}


def direction_arrow(c, key, with_bar):
    dx, dy = DIRECTIONS[key]
    length = 11 if dx == 0 or dy == 0 else 8
    x1, y1 = 16 + dx * length, 16 + dy * length
    c.arrow(16 - dx * 4, 16 - dy * 4, x1, y1)
    if with_bar:
        # A bar across the tip: the pointer pushes against an edge.
        c.line(x1 - dy * 5 + dx, y1 + dx * 5 + dy, x1 + dy * 5 + dx, y1 - dx * 5 + dy)


def shapes():
    yield "cursor/32/light/hand", lambda c: (
        [c.line(x, 8, x, 18) for x in (11, 14, 17, 20)],
        c.line(9, 18, 22, 18), c.line(9, 18, 12, 26), c.line(22, 18, 20, 26), c.line(12, 26, 20, 26))
    yield "cursor/32/light/finger", lambda c: (
        c.line(13, 8, 13, 20), c.line(16, 14, 16, 20), c.line(19, 15, 19, 20),
        c.line(10, 20, 21, 20), c.line(10, 20, 13, 27), c.line(21, 20, 19, 27), c.line(13, 27, 19, 27))
    yield "cursor/32/light/target", lambda c: (c.circle(16, 16, 8), c.circle(16, 16, 3), c.dot(16, 16))
    yield "cursor/32/light/cross_bw", lambda c: cross(c)
    for centre in ("cross", "point"):
        for suffix, toggle, tracks in (("", 0, 0), ("_toggle", 1, 0), ("_tracks", 0, 1),
                                       ("_toggle_tracks", 1, 1)):
            yield ("cursor/32/light/%s_bw_minimal%s" % (centre, suffix),
                   lambda c, a=centre, t=toggle, k=tracks: minimal(c, a, t, k))
    for plus in (True, False):
        for multiple in (False, True):
            name = "cross_bw_%s%s" % ("plus" if plus else "minus", "_multiple" if multiple else "")
            yield name, lambda c, p=plus, m=multiple: sign(c, p, m)
    yield "fpa_thin", lambda c: (c.line(15, 4, 15, 26), c.line(4, 15, 26, 15))
    yield "fpa_thin_multiple", lambda c: (c.line(15, 4, 15, 26), c.line(4, 15, 26, 15),
                                          c.line(21, 24, 29, 24), c.line(21, 28, 29, 28))
    yield "cursor/32/light/magnifier", lambda c: (c.circle(15, 15, 7), c.line(20, 20, 27, 27))
    yield "cursor/32/light/size_ver", lambda c: (c.arrow(16, 16, 16, 5), c.arrow(16, 16, 16, 27))
    yield "cursor/32/light/size_hor", lambda c: (c.arrow(16, 16, 5, 16), c.arrow(16, 16, 27, 16))
    yield "cursor/32/light/size_bdiag", lambda c: (c.arrow(16, 16, 24, 8), c.arrow(16, 16, 8, 24))
    yield "cursor/32/light/size_fdiag", lambda c: (c.arrow(16, 16, 8, 8), c.arrow(16, 16, 24, 24))
    for key in DIRECTIONS:
        yield "cursor/32/light/arrow_" + key, lambda c, k=key: direction_arrow(c, k, False)
        yield "cursor/32/light/t_arrow_" + key, lambda c, k=key: direction_arrow(c, k, True)
    yield "cursor/32/light/l_arrow_NS", lambda c: (c.arrow(16, 16, 16, 4), c.arrow(16, 16, 16, 28))
    yield "cursor/32/light/l_arrow_we", lambda c: (c.arrow(16, 16, 4, 16), c.arrow(16, 16, 28, 16))
    yield "cursor/32/light/l_arrow_ns_we", lambda c: (
        c.arrow(16, 16, 16, 4), c.arrow(16, 16, 16, 28), c.arrow(16, 16, 4, 16), c.arrow(16, 16, 28, 16))
    yield "cursor/32/light/rotate", lambda c: (
        [c.line(16 + 9 * math.cos(math.radians(a)), 16 + 9 * math.sin(math.radians(a)),
                16 + 9 * math.cos(math.radians(a + 15)), 16 + 9 * math.sin(math.radians(a + 15)))
         for a in range(-60, 210, 15)],
        c.arrow(16 + 9 * math.cos(math.radians(195)), 16 + 9 * math.sin(math.radians(195)) + 4,
                16 + 9 * math.cos(math.radians(210)), 16 + 9 * math.sin(math.radians(210))))


def main():
    names = []
    for name, draw in shapes():
        canvas = Canvas()
        draw(canvas)
        path = "kxMouseCursorsQt/" + name + "@2x.png"
        os.makedirs(os.path.dirname(path), exist_ok=True)
        canvas.render().write(path)
        names.append(path)
    with open("kxqt.qrc", "w") as qrc:
        qrc.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n <qresource prefix="/qt">\n')
        for path in sorted(names):
            qrc.write("  <file>%s</file>\n" % path)
        qrc.write(" </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
