#!/usr/bin/env python3
"""Which library includes which, read from the #include lines of the tree.

Prints one line per library with the libraries it includes, then every include that runs
upward (from a library to one above it in the layering below), and exits 1 when there is
one. The settings store and `common` sit at the bottom, so every library may use them.

    python3 scripts/deps.py [ROOT]
"""
import pathlib
import re
import sys

# Lowest first. A library may include those at its own level or below; the loopback plug-in
# and its host are a deliverable of their own and include only each other (and the host
# the shared status-code header and `common`).
LAYERS = [
    ("common", 0),
    ("store", 0),
    ("audio/spectrum", 1),
    ("patterns", 1),
    ("audio", 2),
    ("audio/pulse", 3),
    ("audio/sim", 3),
    ("render/canvas", 3),
    ("render", 3),
    ("render/stored", 4),
    ("render/view", 4),
    ("saver", 5),
    ("settings", 6),
    ("app", 7),
    ("tools", 8),
    ("bench", 8),
]
DRIVER = {"driver": {"driver"}, "driver/host": {"driver", "driver/host", "common", "audio/FourCharCode.h"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def library_of(path: str) -> str | None:
    """The library a file belongs to: its deepest listed folder."""
    best = None
    for name in list(dict(LAYERS)) + list(DRIVER):
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    level = dict(LAYERS)
    uses: dict[str, set[str]] = {}
    upward: list[str] = []
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        if file.suffix not in (".h", ".cpp", ".c") or rel.startswith(("build", "tests/", ".git")):
            continue
        lib = library_of(rel)
        if lib is None:
            continue
        for target in INCLUDE.findall(file.read_text(errors="replace")):
            other = library_of(target)
            if other is None or other == lib:
                continue
            uses.setdefault(lib, set()).add(other)
            if lib in DRIVER:
                allowed = DRIVER[lib]
                if other not in allowed and target not in allowed:
                    upward.append(f"{rel} -> {target} (the loopback deliverable includes the application)")
            elif other in DRIVER:
                upward.append(f"{rel} -> {target} (the application includes the loopback deliverable)")
            elif level[other] > level[lib]:
                upward.append(f"{rel} -> {target} ({lib} is below {other})")
    for lib, _ in LAYERS + [(d, None) for d in DRIVER]:
        print(f"{lib:15} -> {', '.join(sorted(uses.get(lib, []))) or '(nothing)'}")
    if upward:
        print("\nupward includes:")
        for line in upward:
            print("  " + line)
        return 1
    print("\nno upward includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
