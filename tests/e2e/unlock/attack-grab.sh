#!/usr/bin/env bash
# Attack: another client holds the keyboard grab when the lock begins, and lets go 3 s later.
# Meanwhile the screen stays covered and the lock keeps asking (every 100 ms); once the grab is
# free it takes it and a second client cannot.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
rig_start_client "$RIG_DIR/holder.out" grabbed "$X_CLIENT" hold-grab 3 || fail "the other client did not get the grab"
kill -USR2 "$HOST_PID"
saver_wait kiosk 1 5
sleep 0.5
[ "$(saver_status keyboard)" = 0 ] || fail "the kiosk claims the keyboard while another client holds it"
assert_no_desktop while-grab-taken
rig_wait_for 6 grep -q released "$RIG_DIR/holder.out" || fail "the other client did not let go"
released_at="$(now_ms)"
saver_wait keyboard 1 2
echo "the lock took the keyboard $(($(now_ms) - released_at)) ms after the other client let go (status every 200 ms)"
grep -q 'input grab held after [0-9]* refusals' "$RIG_DIR/host.log" || fail "no word of the retries"
echo "$(grep -o 'input grab held after [0-9]* refusals' "$RIG_DIR/host.log" | head -n 1)"
assert_no_desktop after-grab-released
assert_grab_held "after the other client let go"
sleep 1.5
unlock_open_card
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "a grab taken first held"
