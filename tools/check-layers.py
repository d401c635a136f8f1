#!/usr/bin/env python3
"""Fails when a project include points against the layer order.

Every source folder has a rank. A file may include headers of its own folder and of folders with
a lower rank; a header of a folder with the same or a higher rank is a violation (peers stay
independent, so no cycle can form). Folders not listed here (tests, benchmarks, tools, docs) sit
above everything and are not checked.

Usage: check-layers.py SOURCE_DIR
"""

import pathlib
import re
import sys

# Lowest first. A subsystem's widgets (X/ui) sit above the shared widgets, which sit above every
# subsystem's GUI-free code.
LAYERS = [
    ["base", "platform", "eetclient"],
    ["db"],
    ["till"],
    ["settings", "update", "print", "receipts"],
    ["eet"],
    ["ui"],
    ["receipts/ui", "settings/ui", "print/ui"],
    ["app"],
]

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".cpp", ".in")


def folder_of(relative):
    """The most specific layer folder a path belongs to, or None."""
    parts = pathlib.PurePosixPath(relative).parts
    for n in (2, 1):
        if len(parts) > n:
            candidate = "/".join(parts[:n])
            if candidate in RANK:
                return candidate
    return None


def violations(root):
    found = []
    for path in sorted(root.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCES:
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith(("build", ".git")):
            continue
        own = folder_of(relative)
        if own is None:
            continue
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8", errors="replace")):
            target = folder_of(match.group(1))
            if target is None or target == own:
                continue
            # A subsystem's widgets use their own subsystem below them.
            if own.endswith("/ui") and target == own[: -len("/ui")]:
                continue
            if RANK[target] >= RANK[own]:
                line = path.read_text(encoding="utf-8", errors="replace")[: match.start()].count("\n") + 1
                found.append(f"{relative}:{line}: {own} (layer {RANK[own]}) includes "
                             f"\"{match.group(1)}\" of {target} (layer {RANK[target]})")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer order; the order, lowest first:")
        for rank, folders in enumerate(LAYERS):
            print(f"  {rank}: {' '.join(folders)}")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
