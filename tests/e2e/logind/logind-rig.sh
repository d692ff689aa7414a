# A fake logind on the private system bus (polkit/polkit-rig.sh starts the bus), for the saver
# that hands its lock to the session. Sourced by rig.sh.
#
#   rig_start_fake_logind PROGRAM [ANSWER]   # build/tests/e2e/logind/fake-logind owning
#                                            # org.freedesktop.login1; ANSWER defaults to "yes"
#   rig_logind_answer ANSWER                 # yes | refuse | nosession, read at each call
#   rig_logind_locks                         # how many times the session was locked
#   rig_stop_fake_logind                     # the name goes away, the bus stays
# FAKE_LOGIND_ANSWER_FILE and FAKE_LOGIND_LOG are exported.

rig_logind_answer() { echo "$*" >"$FAKE_LOGIND_ANSWER_FILE"; }

rig_logind_locks() { grep -c '^lock ' "$FAKE_LOGIND_LOG" 2>/dev/null || echo 0; }

rig_start_fake_logind() {
    local program="$1" answer="${2:-yes}"
    export FAKE_LOGIND_ANSWER_FILE="$RIG_DIR/logind-answer" FAKE_LOGIND_LOG="$RIG_DIR/logind.log"
    rig_logind_answer "$answer"
    rig_start_fake_service logind "$program" "$FAKE_LOGIND_LOG" || return 1
    RIG_FAKE_LOGIND_PID="$RIG_FAKE_PID"
}

rig_stop_fake_logind() {
    rig_stop_fake_service "${RIG_FAKE_LOGIND_PID:-}"
    RIG_FAKE_LOGIND_PID=""
}
