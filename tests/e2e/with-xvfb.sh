#!/usr/bin/env bash
# Runs a program in a private X server (Xvfb; OpenGL through Mesa's llvmpipe) that is stopped
# afterwards, and passes on its exit code. Usage: with-xvfb.sh PROGRAM [ARGS...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"
rig_begin
rig_start_xvfb 1280x800 || exit 1
"$@"
