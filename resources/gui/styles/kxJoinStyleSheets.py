#!/usr/bin/env python3
"""Writes the style sheets one after the other into one sheet, at build time.

Usage: kxJoinStyleSheets.py <sheet to write> <sheet>...
"""
import sys


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    parts = []
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as source:
            parts.append(source.read())
    with open(sys.argv[1], "w", encoding="utf-8") as target:
        target.write("\n".join(parts))


if __name__ == "__main__":
    main()
