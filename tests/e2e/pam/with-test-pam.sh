#!/usr/bin/env bash
# Runs a test program against the test PAM stack (pam-rig.sh) in a fresh folder that is removed
# afterwards. Usage: with-test-pam.sh [--empty] PROGRAM [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pam-rig.sh"
mode=""
[ "${1:-}" = "--empty" ] && { mode="--empty"; shift; }
dir="$(mktemp -d /tmp/orbo-pam.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
rig_pam_stack "$dir" $mode
rig_with_pam "$@"
