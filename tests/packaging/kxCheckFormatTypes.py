#!/usr/bin/env python3
"""Holds what the package says of the formats to the converter's table.

The MIME package's globs are extensions of the converter's format list and
each extension is a glob of it, but for the TIFF family's, which the
system's image/tiff takes; the desktop entry claims exactly the package's
types, and the AppStream metadata offers those and image/tiff; the desktop
entry's keywords, the package description and the metadata's description
name every format by the last word of its name ("Zeiss LSM": LSM).

usage: kxCheckFormatTypes.py CONVERTER MIME_XML DESKTOP_ENTRY CPACK_CONFIG METAINFO
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

converter, mime_path, desktop_path, cpack_path, metainfo_path = sys.argv[1:]
failures = []

answer = subprocess.run([converter, "--fileformats"], capture_output=True, check=True, timeout=60).stdout
extensions = {}
names = set()
for entry in ElementTree.fromstring(answer).iter("FileFormat"):
    format_id = entry.get("Format")
    names.add(entry.get("Description").removesuffix(" (series)").split()[-1])
    for extension in entry.iter("Extension"):
        extensions[extension.get("value")] = format_id

namespace = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
types = set()
globs = set()
for mime_type in ElementTree.parse(mime_path).getroot().findall("m:mime-type", namespace):
    types.add(mime_type.get("type"))
    for glob in mime_type.findall("m:glob", namespace):
        pattern = glob.get("pattern")
        if not pattern.startswith("*.") or pattern[2:].lower() not in extensions:
            failures.append(f"the MIME glob {pattern} of {mime_type.get('type')} is no extension of the converter's")
        globs.add(pattern[2:].lower())
for extension, format_id in sorted(extensions.items()):
    if extension not in globs and not format_id.endswith("Tiff"):
        failures.append(f"the {format_id} extension {extension} is no glob of {mime_path}")

desktop = {}
with open(desktop_path, encoding="utf-8") as lines:
    for line in lines:
        key, _, value = line.rstrip("\n").partition("=")
        desktop[key] = [item for item in value.split(";") if item]
claimed = set(desktop.get("MimeType", []))
for mime_type in sorted(claimed ^ types):
    where = "the desktop entry" if mime_type in claimed else mime_path
    failures.append(f"{mime_type} is claimed by {where} alone")
keywords = set(desktop.get("Keywords", []))

metainfo = ElementTree.parse(metainfo_path).getroot()
offered = {mediatype.text for mediatype in metainfo.iter("mediatype")}
family = {"image/tiff"} if any(format_id.endswith("Tiff") for format_id in extensions.values()) else set()
for mime_type in sorted(offered - claimed - family):
    failures.append(f"{metainfo_path} offers {mime_type}, which the desktop entry does not claim")
for mime_type in sorted((claimed | family) - offered):
    failures.append(f"{metainfo_path} does not offer {mime_type}")

with open(cpack_path, encoding="utf-8") as config:
    found = re.search(r'set\(CPACK_DEBIAN_PACKAGE_DESCRIPTION "(.*?)"\)', config.read(), re.S)
descriptions = {
    "the package description": found.group(1) if found else "",
    "the metadata's description": " ".join("".join(part.itertext()) for part in metainfo.iter("description")),
}
for name in sorted(names):
    if name not in keywords:
        failures.append(f"the desktop entry's keywords do not name {name}")
    for where, text in descriptions.items():
        if name not in re.findall(r"[\w-]+", text):
            failures.append(f"{where} does not name {name}")

for failure in failures:
    print("FAILED:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
