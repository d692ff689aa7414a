#!/usr/bin/env python3
"""Counts the copies of a secret in a process's memory: every readable mapping of
/proc/PID/maps, read through /proc/PID/mem (needs ptrace rights over the process, e.g. root),
searched for the secret as UTF-8 and as UTF-16 (Qt's strings). Prints one line per place where
copies were found and a last line "copies=N". The secret comes on standard input, so it shows
in no process list."""
import re
import sys


def regions(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split(maxsplit=5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            perms = fields[1]
            name = fields[5].strip() if len(fields) > 5 else "[anonymous]"
            if "r" in perms and not name.startswith("[vvar") and not name.startswith("[vsyscall"):
                yield start, end, name


def main():
    pid = int(sys.argv[1])
    secret = sys.stdin.read().rstrip("\n")
    needles = {"utf-8": secret.encode("utf-8"), "utf-16": secret.encode("utf-16-le")}
    total = 0
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end, name in regions(pid):
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except OSError:
                continue
            for encoding, needle in needles.items():
                found = len(re.findall(re.escape(needle), data))
                if found:
                    total += found
                    print(f"{found} as {encoding} in {name} at {start:#x}")
    print(f"copies={total}")


if __name__ == "__main__":
    main()
