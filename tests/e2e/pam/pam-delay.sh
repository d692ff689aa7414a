#!/usr/bin/env bash
# PAM's delay after a wrong password survives our check: with a stack that asks for 0.3 s
# (pam_faildelay), a wrong password waits (Linux-PAM spreads the delay between half and one and a
# half times what was asked, so at least 0.15 s here), a right one does not. Also prints what
# pam_matrix alone does.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pam
probe="$build/tests/e2e/pam/pam-probe"
fail() { echo "FAIL: $*" >&2; exit 1; }

seconds() { awk '{ print $NF }' <<<"$1"; }
right="$(rig_with_pam "$probe" orbo-delay <<<"$ORBO_TEST_PASSWORD")" || fail "right password: $right"
[[ "$right" == ok* ]] || fail "right password: $right"
for i in 1 2 3; do
    wrong="$(rig_with_pam "$probe" orbo-delay <<<"not it" || true)"
    [[ "$wrong" == wrong* ]] || fail "wrong password: $wrong"
    echo "wrong password with a 0.3 s fail delay: $(seconds "$wrong") s (right one: $(seconds "$right") s)"
    awk -v t="$(seconds "$wrong")" 'BEGIN { exit !(t >= 0.14) }' || fail "a wrong password returned after $(seconds "$wrong") s"
done
matrix="$(rig_with_pam "$probe" orbo-visualizer <<<"not it" || true)"
echo "wrong password with pam_matrix alone (no delay module): $(seconds "$matrix") s"
