#!/usr/bin/env python3
"""Draws the pictures of the splash, about and preference windows.

Standard library only: every image is computed pixel by pixel and written as
an RGBA PNG next to this script. Run it again after changing a drawing.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(HERE)))
from kxPng import write_png  # noqa: E402


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def backdrop(width, height, top, bottom, rule):
    """A dark vertical gradient with a few soft voxel cubes on the right; with
    `rule`, a thin line above the splash's message area."""
    cubes = [(0.72, 0.30, 0.11), (0.84, 0.46, 0.08), (0.66, 0.55, 0.06), (0.90, 0.22, 0.05)]

    def pixel(x, y):
        colour = mix(top, bottom, y / max(1, height - 1))
        for cx, cy, size in cubes:
            half = size * height
            dx = abs(x - cx * width)
            dy = abs(y - cy * height)
            if dx < half and dy < half:
                glow = 1.0 - max(dx, dy) / half
                colour = mix(colour, (70, 150, 210), 0.55 * glow)
        # A thin rule above the text area.
        if rule and abs(y - (height - 190)) < 1 and x < width * 0.45:
            colour = (160, 170, 180)
        return (*colour, 255)

    return pixel


def digit_icon(digit):
    """A round badge of 48 x 48 with a 1 or a 2 drawn in strokes."""
    strokes = {
        1: [((24, 12), (24, 36)), ((18, 17), (24, 12))],
        2: [((16, 18), (20, 13)), ((20, 13), (28, 13)), ((28, 13), (32, 18)), ((32, 18), (16, 36)),
            ((16, 36), (32, 36))],
    }[digit]

    def near_segment(px, py, a, b):
        ax, ay = a
        bx, by = b
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / float(vx * vx + vy * vy)))
        return math.hypot(px - (ax + t * vx), py - (ay + t * vy))

    def pixel(x, y):
        r = math.hypot(x - 23.5, y - 23.5)
        if r > 23:
            return (0, 0, 0, 0)
        if any(near_segment(x + 0.5, y + 0.5, a, b) < 2.6 for a, b in strokes):
            return (255, 255, 255, 255)
        return (48, 120, 200, 255)

    return pixel


def gear_icon():
    """A simple cog of 32 x 32 for the preferences window."""

    def pixel(x, y):
        dx, dy = x - 15.5, y - 15.5
        r = math.hypot(dx, dy)
        angle = math.atan2(dy, dx)
        outer = 13 if math.cos(8 * angle) > 0.2 else 10.5
        if r <= outer and r >= 5:
            return (150, 160, 175, 255)
        return (0, 0, 0, 0)

    return pixel


def padlock_icon(size):
    """A closed padlock for the privacy choice: a blue body with a keyhole under
    a grey shackle, edges smoothed by 4 x 4 samples per pixel."""
    body = (48, 120, 200)
    shackle = (150, 160, 175)

    def sample(u, v):
        # Body: a rounded rectangle over the lower half.
        bx, by = max(0.0, abs(u - 0.5) - 0.26), max(0.0, abs(v - 0.66) - 0.17)
        if math.hypot(bx, by) < 0.06:
            keyhole = math.hypot(u - 0.5, v - 0.62) < 0.065 or (abs(u - 0.5) < 0.03 and 0.62 < v < 0.76)
            return (255, 255, 255) if keyhole else body
        # Shackle: a half ring above the body with straight legs down into it.
        ring = abs(math.hypot(u - 0.5, v - 0.34) - 0.2)
        leg = abs(abs(u - 0.5) - 0.2)
        if (v <= 0.34 and ring < 0.06) or (0.34 < v < 0.5 and leg < 0.06):
            return shackle
        return None

    def pixel(x, y):
        hits = []
        for i in range(4):
            for j in range(4):
                colour = sample((x + (i + 0.5) / 4) / size, (y + (j + 0.5) / 4) / size)
                if colour:
                    hits.append(colour)
        if not hits:
            return (0, 0, 0, 0)
        mean = tuple(sum(c[k] for c in hits) // len(hits) for k in range(3))
        return (*mean, 255 * len(hits) // 16)

    return pixel


if __name__ == "__main__":
    write_png(os.path.join(HERE, "kxSplashVoximaFileConverter.png"), 953, 540, backdrop(953, 540, (22, 28, 40), (8, 10, 16), True))
    write_png(os.path.join(HERE, "kxAboutVoximaFileConverter.png"), 800, 537, backdrop(800, 537, (26, 32, 46), (10, 12, 18), False))
    write_png(os.path.join(HERE, "icons8-one-48.png"), 48, 48, digit_icon(1))
    write_png(os.path.join(HERE, "icons8-two-48.png"), 48, 48, digit_icon(2))
    write_png(os.path.join(HERE, "kxPreferencesIcon032.png"), 32, 32, gear_icon())
    write_png(os.path.join(HERE, "icons8-encrypt-100.png"), 100, 100, padlock_icon(100))
