#!/usr/bin/env bash
# Runs the OpenGL canvas tests in a private X server (GLX through Mesa's llvmpipe), then
# checks that orbo-tool says so, as a one-line error, where no GL context can be made.
# Usage: run-under-xvfb.sh TESTS ORBO_TOOL [gtest options]
set -euo pipefail
tests="$1"
tool="$2"
shift 2
# shellcheck source=/dev/null
source "${ORBO_RIG:?}"
rig_begin
rig_start_xvfb 1280x800
export QT_QPA_PLATFORM=offscreen
"$tests" "$@"

# Without a display the off-screen platform has no GL: a clear error, exit code 2.
rc=0
env -u DISPLAY "$tool" render --style ribbon --at 1 --size 64x64 --out "$RIG_DIR/x.png" --canvas gl \
    2>"$RIG_DIR/err" || rc=$?
if [ "$rc" != 2 ] || ! grep -q "no OpenGL context" "$RIG_DIR/err" || [ "$(wc -l <"$RIG_DIR/err")" != 1 ]; then
    echo "FAILED: orbo-tool without a display: exit $rc, stderr:" >&2
    cat "$RIG_DIR/err" >&2
    exit 1
fi
echo "ok: orbo-tool --canvas gl without a display says there is no OpenGL context"
