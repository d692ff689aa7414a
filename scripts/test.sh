#!/usr/bin/env bash
# Builds everything and runs every test (unit, real audio server, real windows), then the
# sanitizer stage (scripts/sanitize.sh): the unit tests of the audio path, the spectrum, the
# clips and the store built with AddressSanitizer and UndefinedBehaviorSanitizer in their own
# folder (`bash scripts/sanitize.sh` alone runs every unit test and the restart soak there). Both stages
# always run; the command fails when either does. Each stage's time is printed at the end.
# Usage: scripts/test.sh [extra ctest arguments, passed to both stages]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds() { date +%s; }

begin=$(seconds)
bash "$root/scripts/setup.sh"
set_up=$(seconds)
bash "$root/scripts/build.sh"
built=$(seconds)
status=0
# One of the machine's cores for each test at a time, and two more places for the tests that
# only wait on the clock (WAITS in tests/e2e/CMakeLists.txt).
build="${ORBO_BUILD_DIR:-$root/build}"
cores=$(nproc)
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "all", "slots": %d}]}]}\n' \
    "$cores" >"$build/cores.json"
(cd "$build" && ctest --output-on-failure -j$((cores + 2)) --resource-spec-file cores.json --timeout 600 "$@") ||
    status=1
tested=$(seconds)
ORBO_SANITIZE_SCOPE=core bash "$root/scripts/sanitize.sh" "$@" || status=1
finished=$(seconds)

echo "test.sh: packages $((set_up - begin)) s, build $((built - set_up)) s, tests $((tested - built)) s, sanitizer stage $((finished - tested)) s," \
    "in all $((finished - begin)) s"
exit "$status"
