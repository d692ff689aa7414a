#!/usr/bin/env bash
# Another client holds the keyboard grab when the guard takes over: the screen is covered all the
# same, the guard retries, and once the other client lets go the grab is the guard's.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

rig_start_client "$RIG_DIR/holder.out" grabbed "$CLIENT" hold-grab 3 || fail "the holder did not grab"
guard_start_parent
guard_kill_parent
rig_wait_log "$RIG_DIR/guard.log" 'another client holds a grab' 1 || fail "the guard did not notice the held grab"
assert_covered while-grab-held
rig_wait_log "$RIG_DIR/holder.out" released 6 || fail "the holder did not let go"
rig_wait_log "$RIG_DIR/guard.log" 'grabbed after' 1 || fail "the guard did not take the released grab"
echo "$(grep -m1 'grabbed after' "$RIG_DIR/guard.log" | sed 's/.*: //')"
assert_covered after-release
assert_grab_held "after the holder let go"
unlock_with_password
