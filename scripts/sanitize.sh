#!/usr/bin/env bash
# The sanitizer stage: builds the libraries, the unit tests and the two programs the restart
# soak runs with AddressSanitizer and UndefinedBehaviorSanitizer into their own folder
# ($ORBO_SANITIZE_BUILD_DIR, default build-asan/), then runs there the unit tests and the
# soak (labels unit and sanitize). Any report fails its test. The normal build folder is not
# touched. The runtime options are set in cmake/Sanitize.cmake, the suppressions are in
# tests/sanitizers/.
# Usage: scripts/sanitize.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORBO_SANITIZE_BUILD_DIR:-$root/build-asan}"
begin=$(date +%s)
ORBO_BUILD_DIR="$build" ORBO_BUILD_TARGETS="unit_tests OrboDisplay orbo-tool" \
    bash "$root/scripts/build.sh" -DORBO_SANITIZE=address,undefined
built=$(date +%s)
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600 -L '^(unit|sanitize)$' "$@") || status=1
echo "sanitize.sh: build $((built - begin)) s, tests $(($(date +%s) - built)) s"
exit "$status"
