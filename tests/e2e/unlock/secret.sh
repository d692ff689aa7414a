#!/usr/bin/env bash
# The password is a secret: unlock with a known one (after a wrong one that ends in a letter made
# with a dead key), with every debug log of the application switched on, then look for both in
# every file the program and its guard wrote, in every log line, in the attempt log, in the card's
# field, and in the process's memory. Then the same through the guard that took over from a killed
# application, whose keeper must never hold a copy. Files, logs, the attempt log, the field and
# the keeper must hold neither; the application's memory figure is printed ("copies" counts what
# was typed; "database" the test PAM module's own record).
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
WRONG="wrong-7f3a staplé"
type_wrong() { # the é through the dead key and the compose step
    xdotool type --delay 10 -- "${WRONG%é}"
    xdotool key dead_acute e Return
}
export QT_LOGGING_RULES="orbo.*.debug=true"
unlock_start_host
unlock_lock
unlock_open_card
type_wrong
unlock_wait_line message 'did not work' 5
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
unlock_wait_line authNote 'password accepted' 2
saver_wait typed -1 2 # the card and its field are gone
sleep 1               # the status file is rewritten at least once more
status_copy="$RIG_DIR/status-after-unlock"
cp "$SAVER_STATUS" "$status_copy"

for secret in "$ORBO_TEST_PASSWORD" "$WRONG"; do
    # Every file under the test's folder, the PAM stack's own database apart.
    if found="$(grep -rlaF --exclude-dir=pam -- "$secret" "$RIG_DIR")"; then
        fail "a password is in: $found"
    fi
    unlock_line authNote | grep -qF -- "$secret" && fail "a password is in the attempt log"
done
lines="$(wc -l <"$RIG_DIR/host.log")"
files="$(find "$RIG_DIR" -path "$RIG_DIR/pam" -prune -o -type f -print | wc -l)"
echo "no password in $files files ($lines log lines, the settings, the status with the attempt log)"
grep -q 'typed=-1' "$status_copy" || fail "the field still exists"

for secret in "$ORBO_TEST_PASSWORD" "$WRONG"; do
    label="right password"
    [ "$secret" = "$WRONG" ] && label="wrong password"
    result="$(printf '%s' "$secret" | python3 "$UNLOCK_DIR/scan-memory.py" "$HOST_PID" --database-user "$ORBO_TEST_USER")"
    echo "$result" | sed "s/^/memory, $label: /"
done

# The guard and its keeper.
unlock_guard_takes_over
guard="$GUARD"
keeper_of "$guard"
keeper="$KEEPER"
type_wrong
unlock_wait_log "orbo-lock-guard\[$guard\].*wrong password" 5 || fail "the guard did not answer"
copies="$(printf '%s' "$WRONG" | python3 "$UNLOCK_DIR/scan-memory.py" "$keeper" | tail -n 1)"
echo "keeper's memory after a wrong password typed into the guard: $copies"
[[ "$copies" == copies=0* ]] || fail "the keeper holds what was typed"
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password" 5 || fail "the guard did not unlock"
for secret in "$ORBO_TEST_PASSWORD" "$WRONG"; do
    if found="$(grep -rlaF --exclude-dir=pam -- "$secret" "$RIG_DIR")"; then
        fail "a password typed into the guard is in: $found"
    fi
done
echo "the guard and its keeper wrote neither password anywhere"
echo "secret checks passed"
