#!/usr/bin/env bash
# A PAM stack that hangs for 20 s (pam_exec running a sleep ahead of the check). On the card: a
# check abandoned by Cancel never lands on the next card, the next card checks afresh at once, a
# check with no answer after 15 s ends as "could not check" and the card takes the next attempt.
# In the guard that took over: killed during a hung check, its keeper takes over at once; in the
# guard it starts, typing goes on during a hung check, which ends the same way after 15 s, and the
# next attempt unlocks.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
rig_pam_use orbo-slow
unlock_start_host
unlock_lock

wait_until() { # MS_SINCE_EPOCH
    local left=$(($1 - $(now_ms)))
    [ "$left" -le 0 ] || sleep "$(awk -v ms="$left" 'BEGIN { print ms / 1000 }')"
}

rig_pam_hang on
unlock_open_card
unlock_type "not the password"
first_at="$(now_ms)"
unlock_wait_line message '^Checking\.\.\.$' 2
read -r cancel_x cancel_y <<<"$(saver_status cancel | tr ',' ' ')"
xdotool mousemove "$cancel_x" "$cancel_y" click 1
saver_wait prompt 0 2
wait_until $((first_at + 5500))
unlock_open_card
xdotool type --delay 10 abc
saver_wait typed 3 2
wait_until $((first_at + 23000)) # the abandoned check answered at about 20 s
[ -z "$(unlock_line message)" ] || fail "the abandoned check's answer landed on the new card: '$(unlock_line message)'"
[ "$(saver_status typed)" = 3 ] || fail "the new card's field was emptied by the abandoned check"
[ "$(saver_status wrongTick)" = 0 ] || fail "the abandoned check counted as a wrong password"
echo "Cancel during a hung check: its answer did not land on the next card"

xdotool key BackSpace BackSpace BackSpace
unlock_type "not the password"
second_at="$(now_ms)"
unlock_wait_line message '^Checking\.\.\.$' 1
unlock_wait_line message '^Could not check the password' 20
took=$(($(now_ms) - second_at))
echo "a hung check ended after $took ms: $(unlock_line message)"
[ "$took" -ge 14500 ] || fail "the check was given up after $took ms, before 15 s"
unlock_wait_line authNote 'no answer' 1
import -window root "$SHOTS/card-no-answer.png"
saver_wait prompt 1 1
saver_wait fieldFocus 1 2

rig_pam_hang off
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "the next attempt checked afresh and unlocked"

# The guard: the application dies, PAM hangs again.
unlock_guard_takes_over
guard="$GUARD"
keeper_of "$guard"
keeper="$KEEPER"
rig_pam_hang on

# The guard killed while its check hangs in PAM: the keeper notices at once, not when PAM returns
# (the stuck check's process must hold nothing of the guard's open).
checking() { pgrep -P "$guard" | grep -qvx "$keeper"; }
unlock_type "not the password"
rig_wait_for 5 checking || fail "the guard started no check"
killed_at="$(now_ms)"
kill -9 "$guard"
unlock_wait_log "orbo-lock-guard\[$keeper\].*keeper: started guard [0-9]* after guard $guard" 5 ||
    fail "the keeper did not take over from a guard killed during a hung check"
took=$(($(guard_log_ms "$keeper" "keeper: guard $guard ended") - killed_at))
echo "the guard killed during a hung check: its keeper held the lock after $took ms"
[ "$took" -le 3000 ] || fail "the keeper noticed the guard's death only after $took ms"
guard="$(sed -n "s/^orbo-lock-guard\[$keeper\].*keeper: started guard \([0-9]*\) after guard $guard.*/\1/p" "$RIG_DIR/host.log" | head -n 1)"
UNLOCK_GUARDS="$UNLOCK_GUARDS $guard"
unlock_wait_log "orbo-lock-guard\[$guard\].*grabbed after" 5 || fail "the new guard did not get the grabs"
assert_no_desktop guard-killed-during-check

# The new guard: typing goes on during a hung check, which is given up after 15 s.
unlock_type "not the password"
checked_at="$(now_ms)"
sleep 1
rig_pam_hang off
xdotool type --delay 10 -- "$ORBO_TEST_PASSWORD" # typed while the hung check runs
unlock_wait_log "orbo-lock-guard\[$guard\].*the password check gave no answer" 20 ||
    fail "the guard's hung check did not end"
took=$(($(guard_log_ms "$guard" 'the password check gave no answer') - checked_at))
echo "the guard gave up a hung check after $took ms"
[ "$took" -ge 14500 ] || fail "the guard gave the check up after $took ms, before 15 s"
grep -q "orbo-lock-guard\[$guard\].*wrong password" "$RIG_DIR/host.log" && fail "the hung check was taken for a wrong password"
assert_no_desktop guard-after-hung-check
assert_grab_held "the guard, after a hung check"
xdotool key Return # what was typed during the hung check
unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password" 5 ||
    fail "the password typed during the hung check did not unlock"
rig_wait_for 5 pid_gone "$guard" || fail "the guard still runs after the right password"
echo "the guard: a hung check ended after 15 s and the password typed meanwhile unlocked"
