#!/usr/bin/env bash
# The command-line conventions of the three programs: --help (usage on stdout, exit 0),
# --version ("<name> <version>", exit 0), a usage error as one line on stderr with exit 2.
# OrboDisplay answers --help and --version without a display and without touching the
# settings, says "no display: ..." instead of aborting, and on a Wayland session runs
# through XWayland (its window appears on the X server) and says so once.
# Usage: command-line.sh BUILD_DIR   (ORBO_RIG names tests/e2e/rig.sh)
set -euo pipefail
build="$1"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
source "$ORBO_RIG"
rig_begin

declare -A programs=([OrboDisplay]="$build/app/OrboDisplay" [orbo-tool]="$build/tools/orbo-tool"
    [orbo-loopback]="$build/driver/host/orbo-loopback")
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
for name in "${!programs[@]}"; do
    program="${programs[$name]}"
    out="$("$program" --help 2>"$RIG_DIR/err")" || fail "$name --help: exit $?"
    grep -q "^Usage: $name" <<<"$out" || fail "$name --help: $out"
    [ ! -s "$RIG_DIR/err" ] || fail "$name --help wrote to stderr: $(cat "$RIG_DIR/err")"
    [ "$("$program" --version)" = "$name $version" ] || fail "$name --version: $("$program" --version)"
    rc=0
    "$program" --no-such-option >"$RIG_DIR/out" 2>"$RIG_DIR/err" || rc=$?
    [ "$rc" = 2 ] || fail "$name --no-such-option: exit $rc"
    [ "$(wc -l <"$RIG_DIR/err")" = 1 ] && [ ! -s "$RIG_DIR/out" ] ||
        fail "$name --no-such-option: $(cat "$RIG_DIR/out" "$RIG_DIR/err")"
    echo "$name: $(head -1 <<<"$out"); usage error: $(cat "$RIG_DIR/err")"
done
[ -z "$(find "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -mindepth 1)" ] || fail "--help or --version wrote files"

app="${programs[OrboDisplay]}"
expect_no_display() { # DESCRIPTION, environment as set by the caller
    local rc=0
    "$app" >"$RIG_DIR/out" 2>"$RIG_DIR/err" || rc=$?
    [ "$rc" = 1 ] || fail "$1: exit $rc"
    [ "$(cat "$RIG_DIR/err")" = "no display: set DISPLAY or run inside a desktop session" ] ||
        fail "$1: $(cat "$RIG_DIR/err")"
}
expect_no_display "no DISPLAY"
WAYLAND_DISPLAY=wayland-0 expect_no_display "Wayland without XWayland"
DISPLAY=":$((RANDOM % 1000 + 5000))" expect_no_display "a DISPLAY nobody serves"
[ -z "$(find "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -mindepth 1)" ] || fail "a start without a display wrote files"

# A Wayland session asking Qt for Wayland: the window opens on the X server all the same.
rig_start_pulse
rig_start_xvfb 1280x720
WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland "$app" >"$RIG_DIR/app.log" 2>&1 &
app_pid=$!
RIG_PIDS+=("$app_pid")
rig_show_on_fail "$RIG_DIR/app.log"
rig_wait_window
[ "$(grep -c "running through XWayland" "$RIG_DIR/app.log")" = 1 ] ||
    fail "the log does not say once that it runs through XWayland"
kill "$app_pid"
echo "PASS"
