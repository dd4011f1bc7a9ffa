#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The program's libraries depend one way, from the application down to the schemas. Each folder belongs to one layer;
a file may include headers of its own layer and of the layers below it. An upper layer that needs to be called from
below hands the lower one a callback or a pointer at start.
"""
import pathlib
import re
import sys

# From the bottom up. Folders of one entry share a layer and must not include each other either.
LAYERS = [
    # The media library is loaded at run time; the program includes only its interface header.
    ["adapter"],
    ["engine/protobuf"],
    ["engine/util"],
    ["services"],
    ["engine/storage"],
    ["engine/render"],
    ["engine/history"],
    ["engine/canvas"],
    ["engine"],
    ["widgets"],
    ["menus", "panels", "net"],
    # Rooms are listed and entered over the web client, and the room panel stands among the side panels.
    ["team"],
    ["app"],
    # The installer and the uninstaller reuse the program's install record and its single-instance block.
    ["setup"],
]
SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The layer folder that holds a file or header path, the longest match first; None outside the layers."""
    parent = str(pathlib.PurePosixPath(path).parent)
    best = None
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if parent == folder and (best is None or len(folder) > len(best[1])):
                best = (rank, folder)
    return best


def main():
    top = pathlib.Path(__file__).resolve().parent.parent
    faults = []
    checked = 0
    for folders in LAYERS:
        for folder in folders:
            for file in sorted((top / folder).glob("*")):
                if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
                    continue
                checked += 1
                own = folder_of(file.relative_to(top).as_posix())
                text = file.read_text(encoding="utf-8", errors="replace")
                for header in INCLUDE.findall(text):
                    target = folder_of(header)
                    if target is None:
                        continue
                    if target[0] > own[0] or (target[0] == own[0] and target[1] != own[1]):
                        faults.append(f"{file.relative_to(top)}: includes {header}, a layer above its own")
    for fault in faults:
        print(fault)
    print(f"layer check: {checked} files, {len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
