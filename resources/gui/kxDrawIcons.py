#!/usr/bin/env python3
"""Draws the program's icons into icons/ as RGBA PNG files (standard library only).

With --hicolor FOLDER NAME SIZE... it draws only the program icon, as FOLDER/SIZExSIZE/apps/NAME.png
in each size, for installation in the desktop's icon theme (packaging/CMakeLists.txt names the sizes)."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from kxPng import write_png  # noqa: E402


def disc(size, colour, mark=None):
    """A filled circle with an optional white mark (a function of the unit coordinates)."""
    r = size / 2.0
    def pixel(x, y):
        dx, dy = (x + 0.5 - r) / r, (y + 0.5 - r) / r
        d = math.hypot(dx, dy)
        if d > 1.0:
            return (0, 0, 0, 0)
        alpha = int(255 * min(1.0, (1.0 - d) * r))
        if mark and mark(dx, dy):
            return (255, 255, 255, alpha)
        return colour + (alpha,)
    return pixel


def near_segment(px, py, ax, ay, bx, by, width):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy) < width


def tick(x, y):
    return near_segment(x, y, -0.45, 0.0, -0.1, 0.35, 0.12) or near_segment(x, y, -0.1, 0.35, 0.45, -0.35, 0.12)


def cross(x, y):
    return near_segment(x, y, -0.38, -0.38, 0.38, 0.38, 0.12) or near_segment(x, y, -0.38, 0.38, 0.38, -0.38, 0.12)


def arrow(x, y):
    return near_segment(x, y, -0.45, 0.0, 0.3, 0.0, 0.11) or near_segment(x, y, 0.1, -0.3, 0.42, 0.0, 0.11) or near_segment(x, y, 0.1, 0.3, 0.42, 0.0, 0.11)


def dot(x, y):
    return math.hypot(x, y) < 0.3


def warning_sign(size):
    """An amber triangle with a dark rim and exclamation mark: done, but not
    whole. The rim keeps it apart from a background of the same colour."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        top, bottom = 0.04, 0.94
        half = (v - top) / (bottom - top) * 0.5
        if not (top <= v <= bottom and abs(u - 0.5) <= half):
            return (0, 0, 0, 0)
        rim = 0.09
        if v > bottom - rim * 0.8 or abs(u - 0.5) > half - rim:
            return (40, 30, 0, 255)
        if near_segment(u, v, 0.5, 0.38, 0.5, 0.64, 0.055) or math.hypot(u - 0.5, v - 0.79) < 0.06:
            return (40, 30, 0, 255)
        return (250, 185, 30, 255)
    return pixel


def cube_shade(u, v):
    """The program icon at a point of the unit square: a voxel cube on a blue square."""
    if min(u, v, 1 - u, 1 - v) < 0.04:
        return (0, 0, 0, 0)
    top = abs(u - 0.5) + abs(v - 0.33) * 1.7 < 0.3
    left = 0.2 < u < 0.5 and 0.33 < v - (u - 0.2) * 0.55 + 0.16 < 0.66 and v > 0.33
    right = 0.5 <= u < 0.8 and 0.33 < v + (u - 0.8) * 0.55 + 0.16 < 0.66 and v > 0.33
    if top:
        return (150, 210, 255, 255)
    if left:
        return (60, 140, 220, 255)
    if right:
        return (30, 90, 170, 255)
    return (24, 40, 72, 255)


# Samples per pixel along each axis: enough that an edge crossing a pixel of
# the smallest theme size gets its share of both sides.
SAMPLES = 8


def antialiased(shade, size):
    """Each pixel is the mean of `shade` over a grid of points inside it: an
    edge gives its pixels the covered share, as alpha and as a mix of the
    colours on both sides (weighted by their alpha)."""
    def pixel(x, y):
        total = [0.0, 0.0, 0.0, 0.0]
        for i in range(SAMPLES):
            for j in range(SAMPLES):
                r, g, b, a = shade((x + (i + 0.5) / SAMPLES) / size, (y + (j + 0.5) / SAMPLES) / size)
                total[0] += r * a
                total[1] += g * a
                total[2] += b * a
                total[3] += a
        if total[3] == 0:
            return (0, 0, 0, 0)
        colour = tuple(int(round(c / total[3])) for c in total[:3])
        return colour + (int(round(total[3] / (SAMPLES * SAMPLES))),)
    return pixel


def cube(size):
    return antialiased(cube_shade, size)


def download(width, height):
    def pixel(x, y):
        u, v = x / width, y / height
        if near_segment(u * 0.46, v, 0.23, 0.25, 0.23, 0.6, 0.05) or near_segment(u * 0.46, v, 0.1, 0.48, 0.23, 0.62, 0.05) or near_segment(u * 0.46, v, 0.36, 0.48, 0.23, 0.62, 0.05):
            return (255, 255, 255, 255)
        if 0.1 < u < 0.9 and 0.7 < v < 0.75:
            return (255, 255, 255, 255)
        return (0, 0, 0, 0)
    return pixel


def link(size):
    def pixel(x, y):
        u, v = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
        if near_segment(u, v, -0.55, 0.55, 0.35, -0.35, 0.14) or near_segment(u, v, 0.05, -0.6, 0.6, -0.6, 0.12) or near_segment(u, v, 0.6, -0.6, 0.6, -0.05, 0.12):
            return (40, 120, 200, 255)
        return (0, 0, 0, 0)
    return pixel


def main():
    folder = os.path.join(HERE, "icons")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "kxIconReady024Colored.png"), 24, 24, disc(24, (120, 130, 140), dot))
    write_png(os.path.join(folder, "kxIconProcessing024Colored.png"), 24, 24, disc(24, (30, 120, 220), arrow))
    write_png(os.path.join(folder, "kxIconSuccess024Colored.png"), 24, 24, disc(24, (60, 170, 60), tick))
    write_png(os.path.join(folder, "kxIconFail024Colored.png"), 24, 24, disc(24, (210, 60, 40), cross))
    write_png(os.path.join(folder, "kxIconWarning024Colored.png"), 24, 24, warning_sign(24))
    write_png(os.path.join(folder, "kxIconVoximaFileConverter256.png"), 256, 256, cube(256))
    write_png(os.path.join(folder, "kxIconLink032.png"), 32, 32, link(32))
    write_png(os.path.join(folder, "DownloadReaderPluginsNarrow.png"), 40, 87, download(40, 87))


def hicolor(folder, name, sizes):
    for size in sizes:
        apps = os.path.join(folder, "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        write_png(os.path.join(apps, name + ".png"), size, size, cube(size))


if __name__ == "__main__":
    if len(sys.argv) > 4 and sys.argv[1] == "--hicolor":
        hicolor(sys.argv[2], sys.argv[3], [int(size) for size in sys.argv[4:]])
    else:
        main()
