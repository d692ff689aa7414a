#!/usr/bin/env bash
# Installs what is needed, builds Orbo Visualizer and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${ORBO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ -x "$build/app/OrboDisplay" ]; then
  exec "$build/app/OrboDisplay" "$@"
fi
exec "$build/tools/orbo-tool" "$@"
