#!/usr/bin/env python3
"""Counts the copies of a secret in a process's memory: every readable mapping of
/proc/PID/maps, read through /proc/PID/mem (needs ptrace rights over the process, e.g. root),
searched for the secret as UTF-8 and as UTF-16 (Qt's strings). Prints one line per place where
copies were found and a last line "copies=N database=M": N copies of what was typed, M more
that are the test PAM module's own password database (a "USER:secret" line it read, or its
parsed "USER\0secret" record), which the module keeps and which no real stack has.
Usage: scan-memory.py PID [--database-user USER]; the secret comes on standard input, so it
shows in no process list."""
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
    user = sys.argv[3].encode() if len(sys.argv) > 3 and sys.argv[2] == "--database-user" else None
    secret = sys.stdin.read().rstrip("\n")
    needles = {"utf-8": secret.encode("utf-8"), "utf-16": secret.encode("utf-16-le")}
    database_shapes = [user + b":", user + b"\0"] if user else []
    total = 0
    database = 0
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end, name in regions(pid):
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except OSError:
                continue
            for encoding, needle in needles.items():
                for match in re.finditer(re.escape(needle), data):
                    before = data[max(0, match.start() - len(user or b"") - 1) : match.start()]
                    if any(before == shape for shape in database_shapes):
                        database += 1
                        continue
                    total += 1
                    print(f"as {encoding} in {name} at {start + match.start():#x}")
    print(f"copies={total} database={database}")


if __name__ == "__main__":
    main()
