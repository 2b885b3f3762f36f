#!/usr/bin/env python3
"""Fails when a source file includes a header of its own floor's neighbour or
of a floor above it.

The folders from the ground floor up; a folder may include only its own
headers and those of the floors below it. Folders on one floor are peers and
do not include each other. tests/, bench/, fuzz/, examples/ and tools/ stand
above everything and are not checked.

Usage: tools/check_layers.py [ROOT]
"""
import os
import re
import sys

FLOORS = [
    ["text"],                          # byte rules, fields, numbers, date patterns
    ["platform"],                      # every OS call (Win32 or the Linux stand-ins)
    ["sdk"],                           # the contracts: SDK, analyzer, module, host
    ["msgkit", "analyzer"],            # the stand-ins of the two libraries
    ["plugin/services", "host"],       # the module's host services; the host program
    ["fileutil"],                      # dated names, line lists, section files
    ["etf", "pcf", "fundparam", "sfpm"],  # the handlers
    ["plugin"],                        # the exports and the scan cycle
]

# Headers a folder may take from a floor it does not stand on: none.
EXCEPTIONS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    """The floor folder a path belongs to (the longest match), or None."""
    best = None
    for floor in FLOORS:
        for folder in floor:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
    return best


def floor_of(folder):
    for level, floor in enumerate(FLOORS):
        if folder in floor:
            return level
    raise KeyError(folder)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for top in sorted({f.split("/")[0] for floor in FLOORS for f in floor}):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".cc", ".h")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                source = folder_of(path)
                if source is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = folder_of(m.group(1))
                        if target is None or target == source:
                            continue
                        if m.group(1) in EXCEPTIONS.get(source, ()):
                            continue
                        if floor_of(target) >= floor_of(source):
                            where = "beside" if floor_of(target) == floor_of(source) else "above"
                            faults.append(f"{path}:{number}: {source} includes {m.group(1)}, "
                                          f"a floor {where} it")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the floors (tools/check_layers.py)")
        return 1
    print("every include points down the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
