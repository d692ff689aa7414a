# Helpers of the screen saver's end-to-end checks, sourced after $ORBO_RIG.
#
#   saver_setup BUILD [--two-screens]  rig_begin, an X server (Xvfb 1280x720, or the two
#                              screens below), openbox and the screenshot folder SHOTS
#   saver_start_two_screens    Xorg with the dummy video driver and two outputs, DUMMY0
#                              1280x800 and DUMMY1 1024x768 to its right: Qt sees two screens
#   saver_host_start [ENV ARGS...]  orbo-saver-host (env(1) arguments for it first); HOST_PID,
#                              WIN (its main window)
#   saver_status KEY           a value from the host's status file
#   saver_wait KEY VALUE [S]   waits up to S seconds (default 5) for the value
#   probe ARGS                 the second X client (orbo-x11-probe)
# Settings go through rig_set_setting, the window manager through rig_start_openbox.

saver_setup() {
    local build="$1" screens="${2:-}"
    rig_begin
    SAVER_PROBE="$build/tests/e2e/saver/orbo-x11-probe"
    SAVER_HOST="$build/tests/e2e/saver/orbo-saver-host"
    SAVER_STATUS="$RIG_DIR/saver-status"
    if [ "$screens" = --two-screens ]; then
        saver_start_two_screens
    else
        rig_start_xvfb 1280x720 || fail "Xvfb did not start"
    fi
    rig_start_openbox
    rig_shots
}

probe() { "$SAVER_PROBE" "$@"; }

# saver_start_server LOG COMMAND...: starts an X server (Xorg) on a display number it picks itself
# (-displayfd: it takes the first free one and writes it to descriptor 9 once it is ready),
# so checks started side by side never race for a number.
saver_start_server() {
    local log="$1" fifo="$RIG_DIR/display.fd" number=""
    shift
    rm -f "$fifo"
    mkfifo "$fifo"
    "$@" -displayfd 9 9>"$fifo" >"$log" 2>&1 &
    RIG_PIDS+=("$!")
    read -r -t 20 number <"$fifo" || true
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
}

saver_start_two_screens() {
    local conf="$RIG_DIR/xorg-dummy.conf"
    cat >"$conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
CONF
    rig_show_on_fail "$RIG_DIR/xorg.out" 20
    saver_start_server "$RIG_DIR/xorg.out" Xorg -noreset -nolisten tcp -config "$conf" \
        -configdir "$RIG_DIR/no-xorg.conf.d" -logfile "$RIG_DIR/xorg.log" ||
        fail "Xorg with the dummy driver did not start"
    xrandr --output DUMMY0 --mode 1280x800 || fail "DUMMY0 refused 1280x800"
    saver_add_output DUMMY1 1024x768 DUMMY0
}

# saver_add_output OUTPUT MODE RIGHT_OF
saver_add_output() {
    xrandr --addmode "$1" "$2" 2>/dev/null || true
    xrandr --output "$1" --mode "$2" --right-of "$3" || fail "cannot switch on $1"
}

saver_host_start() {
    env "$@" ORBO_SAVER_STATUS="$SAVER_STATUS" "$SAVER_HOST" >"$RIG_DIR/host.log" 2>&1 &
    HOST_PID=$!
    RIG_PIDS+=("$HOST_PID")
    rig_show_on_fail "$RIG_DIR/host.log" 30
    rig_wait_for 15 saver_host_ready || fail "no window titled 'Orbo Visualizer'"
}
saver_host_ready() { rig_window_shown && [ -f "$SAVER_STATUS" ]; }

saver_status() {
    sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" "$SAVER_STATUS" | head -n 1
}

saver_wait() {
    local key="$1" want="$2" seconds="${3:-5}"
    rig_wait_for "$seconds" saver_status_is "$key" "$want" ||
        fail "$key did not become $want within $seconds s (status: $(head -n 1 "$SAVER_STATUS"))"
}

saver_status_is() { [ "$(saver_status "$1")" = "$2" ]; }

# The X window that shows the main window now (Qt replaces it when it changes level).
saver_main_window() {
    local w
    for w in $(xdotool search --name '^Orbo Visualizer$' 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'geometry 1x1+' && continue
        echo "$w"
    done | tail -n 1
}

# "X Y W H" of a window's client area on the root.
saver_client_rect() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^  Width/ {w=$2} /^  Height/ {h=$2} END {print x, y, w, h}'
}

# Fraction of a region that is neither black nor the window background.
saver_lit() {
    convert "$1" -crop "$2" +repage -fuzz 4% -fill black -opaque 'rgb(20,22,26)' \
        -fill white +opaque black -colorspace gray -format '%[fx:mean]' info:
}

saver_check() { python3 -c "import sys; sys.exit(0 if ($1) else 1)"; }
