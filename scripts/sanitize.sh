#!/usr/bin/env bash
# The sanitizer stage: builds the libraries, the unit tests and the two programs the restart
# soak runs with AddressSanitizer and UndefinedBehaviorSanitizer into their own folder
# ($ORBO_SANITIZE_BUILD_DIR, default build-asan/), then runs there the unit tests and the
# soak (labels unit and sanitize). Any report fails its test. The normal build folder is not
# touched. The runtime options are set in cmake/Sanitize.cmake, the suppressions are in
# tests/sanitizers/.
#
# ORBO_SANITIZE_SCOPE=core (what scripts/test.sh runs, to stay within its time) builds and runs
# only the unit tests of the audio path and what it stands on: the store, the spectrum, the
# clips, the audio model and the PulseAudio backend with its restart test.
# Usage: scripts/sanitize.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORBO_SANITIZE_BUILD_DIR:-$root/build-asan}"
begin=$(date +%s)
targets="unit_tests OrboDisplay orbo-tool" select=(-L '^(unit|sanitize)$')
if [ "${ORBO_SANITIZE_SCOPE:-all}" = core ]; then
    targets="core_unit_tests" select=(-L '^(store|spectrum|patterns|audio|pulse)$' -LE '^e2e$')
fi
ORBO_BUILD_DIR="$build" ORBO_BUILD_TARGETS="$targets" bash "$root/scripts/build.sh" -DORBO_SANITIZE=address,undefined
built=$(date +%s)
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600 "${select[@]}" "$@") || status=1
echo "sanitize.sh: build $((built - begin)) s, tests $(($(date +%s) - built)) s"
exit "$status"
