#!/usr/bin/env bash
# Installs what is needed and builds everything into the build folder ($ORBO_BUILD_DIR,
# default build/). Used by run.sh, test.sh and sanitize.sh. Extra arguments go to CMake's
# configure step; $ORBO_BUILD_TARGETS, when set, builds only those targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${ORBO_BUILD_DIR:-$root/build}"
launcher=()
# A compiler cache, where one is installed, makes rebuilds of unchanged files free.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Line tables only (-g1): a backtrace still names file and line, and the build is a fifth shorter.
flags="-O2 -g1 -DNDEBUG"
# Sources compiled in batches of up to 16 (CMake's unity build): each batch reads the Qt headers
# once, which makes a fresh build markedly shorter. Files that must stay alone say so in their
# CMakeLists.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBO_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" "${unity[@]}" "${launcher[@]}" \
    "$@" >/dev/null
targets=()
[ -n "${ORBO_BUILD_TARGETS:-}" ] && read -r -a targets <<<"--target $ORBO_BUILD_TARGETS"
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
