#!/usr/bin/env python3
"""Derives the dark-blue theme from the dark style sheet at build time: the
grey backgrounds and borders become navy, text and accents stay.

Usage: kxDeriveDarkBlueStyle.py <dark sheet> <dark-blue sheet to write>
"""
import re
import sys

# Dark sheet colour -> dark-blue colour; every other colour is kept.
NAVY = {
    "#19232D": "#0C1B33",  # window and view background
    "#37414F": "#1A2E4F",
    "#455364": "#23406B",  # frames, buttons, headers
    "#54687A": "#2F5385",
    "#60798B": "#4A6FA5",
    "#9DA9B5": "#A6B8D4",  # disabled text
}


def derive(sheet):
    missing = [dark for dark in NAVY if dark.lower() not in sheet.lower()]
    if missing:
        raise SystemExit("the dark sheet no longer uses " + ", ".join(missing))
    pattern = re.compile("|".join(NAVY), re.IGNORECASE)
    return pattern.sub(lambda match: NAVY[match.group(0).upper()], sheet)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        sheet = source.read()
    with open(sys.argv[2], "w", encoding="utf-8") as target:
        target.write(derive(sheet))


if __name__ == "__main__":
    main()
