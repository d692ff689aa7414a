#!/usr/bin/env bash
# PAM stacks that say more than yes or no (a test module after pam_matrix, steered by a file):
# an info and an error message show on the card and in the guard's prompt; a second hidden
# question (a one-time code) is never answered with the password and ends as "cannot check here"
# naming the question; an expired password unlocks and says that it has expired.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
rig_pam_use orbo-talk
unlock_start_host
unlock_lock

INFO="Last login failure: yesterday at 23:10 from tty2"
ERROR="Two more failures lock this account"
CODE_PROMPT="Verification code: "

# The card: the module's words under the message line.
for kind in info error; do
    text="$INFO"
    [ "$kind" = error ] && text="$ERROR"
    rig_pam_talk "$kind" "$text"
    [ "$(saver_status prompt)" = 1 ] || unlock_open_card
    unlock_type "not the password"
    unlock_wait_line message '^That password did not work\.$' 5
    unlock_wait_line checkNote "^$text$" 2
    echo "PAM $kind message on the card: $(unlock_line checkNote)"
done
import -window root "$SHOTS/card-with-pam-message.png"

# A second hidden question: the password is not given to it.
rig_pam_talk ask "$CODE_PROMPT"
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_line authNote "cannot check the password here (.*Verification code:.*)" 5
[ "$(saver_status active)" = 1 ] || fail "the second question ended the saver"
[ "$(saver_status wrongTick)" = 2 ] || fail "the second question was counted as a wrong password"
saver_wait keyboard 1 3
assert_no_desktop after-second-question
echo "a second question: $(unlock_line authNote | grep -o 'cannot check the password here ([^|]*')"

# An expired password: it unlocks, and the notice says that it has expired.
rig_pam_talk expired
sleep 1.2
unlock_open_card
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
unlock_wait_line notice 'expired' 2
unlock_wait_line authNote 'password accepted' 1
echo "expired password: unlocked; notice: $(unlock_line notice)"

# The guard: the same stack, asked by the guard after the application died.
rig_pam_talk none
unlock_guard_takes_over
guard="$GUARD"
rig_pam_talk info "$INFO"
unlock_type "not the password"
unlock_wait_log "orbo-lock-guard\[$guard\].*wrong password" 5 || fail "no answer from the guard"
unlock_wait_log "orbo-lock-guard\[$guard\].*the password check says: $INFO" 1 || fail "the guard did not show PAM's message"
import -window root "$SHOTS/guard-with-pam-message.png"
rig_pam_talk ask "$CODE_PROMPT"
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_log "orbo-lock-guard\[$guard\].*cannot check the password here (.*Verification code:" 5 ||
    fail "the guard's second question did not end as 'cannot check'"
pid_alive "$guard" || fail "the second question ended the guard"
assert_no_desktop guard-after-second-question
rig_pam_talk expired
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password (it has expired" 5 ||
    fail "the expired password did not unlock the guard, or it did not say so"
rig_wait_for 5 pid_gone "$guard" || fail "the guard still runs after the right password"
echo "the guard showed PAM's message, refused the second question and unlocked with an expired password"
