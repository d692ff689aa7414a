# Test PAM stacks for the account-password check, through libpam-wrapper: no real account and no
# file under /etc is touched. Sourced by rig.sh (e2e tests) and by with-test-pam.sh (unit tests).
#
#   rig_pam_stack DIR          # writes DIR/services/* and DIR/passdb; exports the variables below
#   rig_start_pam              # rig_pam_stack "$RIG_DIR/pam"
#   rig_with_pam CMD ARGS...   # runs CMD with pam_wrapper preloaded
#
# Exported: PAM_WRAPPER=1, PAM_WRAPPER_SERVICE_DIR, RIG_PAM_DIR, RIG_PAM_PRELOAD (the wrapper library),
# ORBO_TEST_USER (the user running the test, as getpwuid names it), ORBO_TEST_PASSWORD.
# Services in the stack:
#   orbo-visualizer  pam_matrix for auth and account: ORBO_TEST_PASSWORD is right, all else wrong
#   other            the fallback Linux-PAM uses for a service without a file: pam_matrix, pam_permit
#   orbo-delay       pam_faildelay (0.3 s) before pam_matrix: a wrong password waits
#   orbo-broken      a module that does not exist: PAM cannot check anything
#   orbo-echo        pam_matrix asking with a visible prompt, which the check must not answer
#   orbo-slow        pam_exec running DIR/slow.sh first, which sleeps while DIR/hang exists, as
#                    many seconds as it says (rig_pam_hang on [SECONDS, 20 by default] | off), then
#                    pam_matrix
# With RIG_PAM_TALK_MODULE naming the built pam_orbo_talk.so (tests/e2e/pam/PamTalk.c), also:
#   orbo-talk        pam_matrix, then pam_orbo_talk steered by DIR/talk ("info TEXT", "error TEXT",
#                    "ask TEXT", "expired"; see PamTalk.c); rig_pam_talk MODE [TEXT] writes it
# rig_pam_use SERVICE makes "orbo-visualizer" (the service the programs ask) a copy of SERVICE;
# call it before the program under test first asks PAM.
# pam_wrapper reads the service folder once per process; a test that needs a stack without
# "other" (pam_start fails) passes --empty to get a folder with nothing in it.

rig_pam_find() { # rig_pam_find FILE: the first match under the library folders
    local f
    for f in /usr/lib/*-linux-gnu/$1 /usr/lib64/$1 /usr/lib/$1 /lib/*-linux-gnu/$1; do
        [ -e "$f" ] && { echo "$f"; return 0; }
    done
    echo "rig: $1 not found (install libpam-wrapper and libpam-modules)" >&2
    return 1
}

rig_pam_stack() {
    local dir="$1" mode="${2:-}"
    local matrix permit faildelay
    RIG_PAM_PRELOAD="$(rig_pam_find libpam_wrapper.so)" || return 1
    matrix="$(rig_pam_find pam_wrapper/pam_matrix.so)" || return 1
    permit="$(rig_pam_find security/pam_permit.so)" || return 1
    faildelay="$(rig_pam_find security/pam_faildelay.so)" || return 1
    export RIG_PAM_PRELOAD PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$dir/services" RIG_PAM_DIR="$dir"
    export ORBO_TEST_USER="$(id -un)" ORBO_TEST_PASSWORD="${ORBO_TEST_PASSWORD:-correct horse 42}"
    mkdir -p "$dir/services"
    [ "$mode" = "--empty" ] && return 0
    local db="$dir/passdb"
    printf '%s:%s:orbo-visualizer\n' "$ORBO_TEST_USER" "$ORBO_TEST_PASSWORD" >"$db"
    chmod 600 "$db"
    printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
        "$matrix" "$db" "$matrix" "$db" >"$dir/services/orbo-visualizer"
    printf 'auth required %s passdb=%s\naccount required %s\n' "$matrix" "$db" "$permit" >"$dir/services/other"
    printf 'auth optional %s delay=300000\nauth required %s passdb=%s\naccount required %s\n' \
        "$faildelay" "$matrix" "$db" "$permit" >"$dir/services/orbo-delay"
    printf 'auth required %s/missing/pam_orbo_missing.so\naccount required %s\n' \
        "$dir" "$permit" >"$dir/services/orbo-broken"
    printf 'auth required %s passdb=%s echo\naccount required %s\n' \
        "$matrix" "$db" "$permit" >"$dir/services/orbo-echo"
    local exec
    exec="$(rig_pam_find security/pam_exec.so)" || return 1
    printf '#!/bin/sh\n[ -e "%s/hang" ] && /bin/sleep "$(cat "%s/hang")"\nexit 0\n' "$dir" "$dir" >"$dir/slow.sh"
    chmod 755 "$dir/slow.sh"
    printf 'auth required %s quiet %s/slow.sh\nauth required %s passdb=%s\naccount required %s\n' \
        "$exec" "$dir" "$matrix" "$db" "$permit" >"$dir/services/orbo-slow"
    [ -n "${RIG_PAM_TALK_MODULE:-}" ] || return 0
    printf 'auth required %s passdb=%s\nauth required %s control=%s/talk\n' \
        "$matrix" "$db" "$RIG_PAM_TALK_MODULE" "$dir" >"$dir/services/orbo-talk"
    printf 'account required %s control=%s/talk\naccount required %s\n' \
        "$RIG_PAM_TALK_MODULE" "$dir" "$permit" >>"$dir/services/orbo-talk"
}

rig_pam_use() { cp "$RIG_PAM_DIR/services/$1" "$RIG_PAM_DIR/services/orbo-visualizer"; }
rig_pam_talk() { echo "$*" >"$RIG_PAM_DIR/talk"; }
rig_pam_hang() { if [ "$1" = on ]; then echo "${2:-20}" >"$RIG_PAM_DIR/hang"; else rm -f "$RIG_PAM_DIR/hang"; fi; }

rig_start_pam() { rig_pam_stack "$RIG_DIR/pam" "$@"; }

# A program built with AddressSanitizer needs the sanitizer's runtime first among the
# preloaded libraries, ahead of the PAM wrapper.
rig_with_pam() {
    local asan
    asan="$(ldd "$(command -v "$1")" 2>/dev/null | awk '/libasan/ { print $3; exit }')"
    LD_PRELOAD="${asan:+$asan:}$RIG_PAM_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
}
