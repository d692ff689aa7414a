#!/usr/bin/env python3
"""Writes COUNT random input events as xdotool command chains, one chain of up to BATCH
commands per line, for a screen of WxH: typing, Return, Backspace, Escape, Tab, Alt+Tab,
Ctrl+Alt+F1..F12, Super, Ctrl+Q/W, Alt+F4, F11, the menu key, pointer moves, clicks of every
button everywhere (wheel included) and drags; each chain ends with a 50 ms pause.
Usage: random-input.py COUNT WxH SEED [BATCH]"""
import random
import sys

SPECIAL_KEYS = [
    "Return", "BackSpace", "Escape", "Tab", "alt+Tab", "super", "Super_L", "Super_R", "ctrl+q",
    "ctrl+w", "alt+F4", "F11", "Menu", "ctrl+alt+BackSpace", "ctrl+alt+Delete", "ctrl+Escape",
    "alt+F2", "ctrl+alt+t", "shift+Tab", "ctrl+c", "ctrl+v", "ctrl+l", "Print", "space",
] + [f"ctrl+alt+F{n}" for n in range(1, 13)] + [f"F{n}" for n in range(1, 13)]
TYPABLE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def event(rng, width, height):
    roll = rng.random()
    if roll < 0.30:
        return [f"key --delay 0 {rng.choice(TYPABLE)}"]
    if roll < 0.50:
        return [f"key --delay 0 {rng.choice(SPECIAL_KEYS)}"]
    if roll < 0.75:
        return [f"mousemove {rng.randrange(width)} {rng.randrange(height)}"]
    if roll < 0.95:
        return [f"click --delay 0 {rng.choice([1, 1, 1, 2, 3, 4, 5])}"]
    # A drag: press, move, release (three events).
    return ["mousedown 1", f"mousemove {rng.randrange(width)} {rng.randrange(height)}", "mouseup 1"]


def main():
    count, size, seed = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    batch = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    width, height = (int(v) for v in size.split("x"))
    rng = random.Random(seed)
    commands = []
    while len(commands) < count:
        commands.extend(event(rng, width, height))
    # A short pause ends every chain, so the application sees a stream, not one burst.
    for start in range(0, count, batch):
        print(" ".join(commands[start : start + batch] + ["sleep 0.05"]))


if __name__ == "__main__":
    main()
