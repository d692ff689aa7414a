#!/usr/bin/env bash
# Runs a test program against the test PAM stack (pam-rig.sh) in a fresh folder that is removed
# afterwards. Usage: with-test-pam.sh [--empty] [--talk-module PAM_ORBO_TALK_SO] PROGRAM [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pam-rig.sh"
mode=""
[ "${1:-}" = "--empty" ] && { mode="--empty"; shift; }
[ "${1:-}" = "--talk-module" ] && { export RIG_PAM_TALK_MODULE="$2"; shift 2; }
dir="$(mktemp -d /tmp/orbo-pam.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
rig_pam_stack "$dir" $mode
rig_with_pam "$@"
