#!/usr/bin/env bash
# The screen grows while the guard covers (RandR: a larger frame buffer, as when a monitor is
# added): within 0.5 s the new area is covered too. Xvfb cannot grow past the size it started
# with, so it starts large and is shrunk before the lock.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1" 2560x1440
xrandr --fb 1920x1080 || fail "this X server cannot change its size"

guard_start_parent
kill -9 "$PARENT_PID"
PARENT_PID=""
wait_for "$RIG_DIR/guard.log" 'covered (' 2 || fail "the guard did not take over"
shoot small
[ "$(identify -format '%wx%h' "$SHOTS/small.png")" = 1920x1080 ] || fail "the screen did not shrink"
xrandr --fb 2560x1440 || fail "this X server cannot grow again"
changed_at="$(now_ms)"
wait_for "$RIG_DIR/guard.log" 'the screens changed' 1 || fail "the guard did not see the new screen size"
seen_at="$(log_time_ms 'the screens changed')"
echo "re-covered $((seen_at - changed_at)) ms after the screen grew"
sleep 0.5
assert_covered grown
size="$(identify -format '%wx%h' "$SHOTS/grown.png")"
[ "$size" = "2560x1440" ] || fail "the screenshot is $size, the screen did not grow"
unlock_with_password
