#!/usr/bin/env bash
# Installs what is needed, builds Orbo Visualizer and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "${ORBO_BUILD_DIR:-$root/build}/app/OrboDisplay" "$@"
