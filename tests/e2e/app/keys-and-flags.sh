#!/usr/bin/env bash
# The keys and flags of OrboDisplay in a real X server with a window manager: --style on the
# first start; n/p and the arrow keys step through the styles, f toggles full screen; a later
# launch hands --style, --fullscreen, --hidden and --start-saver to the running instance and
# ends; the key that ends the screen saver changes nothing; an unknown style is a usage error.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
app="$build/app/OrboDisplay"

# A usage error needs no display and names the styles.
rc=0
DISPLAY= "$app" --style nosuch >"$RIG_DIR/out" 2>"$RIG_DIR/err" || rc=$?
[ "$rc" = 2 ] || fail "--style nosuch: exit $rc"
grep -q "unknown style 'nosuch'; the styles are off, analyzer, eqGraph, bars, classic, ribbon, contours" \
    "$RIG_DIR/err" || fail "--style nosuch: $(cat "$RIG_DIR/err")"
rc=0
DISPLAY= "$app" --hidden --fullscreen 2>"$RIG_DIR/err" || rc=$?
[ "$rc" = 2 ] || fail "--hidden --fullscreen: exit $rc ($(cat "$RIG_DIR/err"))"
echo "usage errors: $(cat "$RIG_DIR/err")"

rig_start_pulse
rig_start_xvfb 1280x720
rig_start_openbox
log="$RIG_DIR/app.log"
rig_show_on_fail "$log" 30

style() { sed -n 's/^knobWaveStyle=//p' "$RIG_SETTINGS" 2>/dev/null; }
style_is() { [ "$(style)" = "$1" ]; }
expect_style() { # STYLE WHAT
    rig_wait_for 5 style_is "$1" || fail "$2: the style is '$(style)', not '$1'"
    echo "$2: $1"
}
full_screen() { xprop -id "$WIN" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN; }
windowed() { ! full_screen; }
hidden() { ! rig_window_shown; }
key() { # KEY: pressed in the window
    xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$1"
}
later_launch() { # ARGS: must hand over and end by itself
    timeout 60 "$app" "$@" >>"$RIG_DIR/later.log" 2>&1 || fail "OrboDisplay $*: failed or hung ($?)"
    pid_alive "$APP_PID" || fail "OrboDisplay $* ended the running instance"
}

"$app" --style BARS >"$log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_wait_window 20
expect_style bars "--style BARS on the first start"
sleep 1

key n
expect_style classic "n"
key p
expect_style bars "p"
key Right
expect_style classic "Right"
key Left
expect_style bars "Left"
key Down
expect_style classic "Down"
key Up
expect_style bars "Up"

key f
rig_wait_for 5 full_screen || fail "f did not go full screen"
key f
rig_wait_for 5 windowed || fail "f did not leave full screen"
echo "f toggles full screen"

later_launch --style contours --fullscreen
expect_style contours "a later launch with --style contours"
rig_wait_for 5 full_screen || fail "a later launch with --fullscreen did not go full screen"
echo "a later launch with --fullscreen: full screen"
key n
expect_style off "n after the last style"
key Escape
rig_wait_for 5 windowed || fail "Escape did not leave full screen"

later_launch --hidden
rig_wait_for 5 hidden || fail "a later launch with --hidden left the window up"
echo "a later launch with --hidden: the window went to the tray"
later_launch
rig_wait_window 5
echo "a later launch: the window is back"

later_launch --start-saver
rig_wait_for 10 full_screen || fail "a later launch with --start-saver did not start the screen saver"
echo "a later launch with --start-saver: the screen saver runs"
sleep 2 # past the saver's grace period, so a key ends it
xdotool key n
rig_wait_for 5 windowed || fail "a key did not end the screen saver"
sleep 1
style_is off || fail "the key that ended the screen saver changed the style to $(style)"
echo "the key that ended the screen saver changed nothing"


# SIGTERM (the session ending) while a change still waits for its turn to be written: the
# program ends as Quit does, and the change is in the file.
# n is written at once; p, pressed right after and held, waits for its turn (a few writes a
# second at most) and for its release.
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
xdotool key n keydown p
kill "$APP_PID"
rig_wait_for 10 pid_gone "$APP_PID" || fail "SIGTERM did not end OrboDisplay"
xdotool keyup p
style_is off || fail "the change made just before SIGTERM is not in the file: $(style)"
echo "SIGTERM ends the program with the last change saved"

# --hidden on the first start: the program runs in the tray, with no window.
"$app" --hidden >"$RIG_DIR/hidden.log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_wait_for 10 test -S "$XDG_RUNTIME_DIR/orbo-visualizer-_${DISPLAY#:}.instance" ||
    fail "no instance socket for display $DISPLAY: $(ls "$XDG_RUNTIME_DIR")"
sleep 2
hidden || fail "--hidden on the first start showed the window"
later_launch
rig_wait_window 5
echo "--hidden on the first start: no window until asked for"
