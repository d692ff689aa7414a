# Helpers of the screen saver's end-to-end checks, sourced after $ORBO_RIG and rig_begin.
#
#   saver_start_x [WxH]        Xvfb on a display number the server picks itself, so checks
#                              can run side by side; DISPLAY exported
#   saver_start_two_screens    Xorg with the dummy video driver and two outputs, DUMMY0
#                              1280x800 and DUMMY1 1024x768 to its right: Qt sees two screens
#   saver_start_openbox        the window manager (focus, stacking and grabs need one)
#   saver_setting KEY VALUE    writes a setting into the private OrboDisplay.ini
#   saver_host_start           orbo-saver-host; HOST_PID, WIN (its main window)
#   saver_status KEY           a value from the host's status file
#   saver_wait KEY VALUE [S]   waits up to S seconds (default 5) for the value
#   probe ARGS                 the second X client (orbo-x11-probe)

SAVER_BUILD="$1"
SAVER_PROBE="$SAVER_BUILD/tests/e2e/saver/orbo-x11-probe"
SAVER_HOST="$SAVER_BUILD/tests/e2e/saver/orbo-saver-host"
SAVER_STATUS="$RIG_DIR/saver-status"

probe() { "$SAVER_PROBE" "$@"; }

# saver_start_server LOG COMMAND...: starts an X server on a display number it picks itself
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

saver_start_x() {
    local size="${1:-1280x720}"
    saver_start_server "$RIG_DIR/xvfb.log" Xvfb -screen 0 "${size}x24" -nolisten tcp || fail "Xvfb did not start"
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

saver_start_openbox() {
    openbox --sm-disable >"$RIG_DIR/openbox.log" 2>&1 &
    RIG_PIDS+=("$!")
    # Under load (other checks running beside this one) openbox may take several seconds.
    for _ in $(seq 1 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        sleep 0.1
    done
    fail "openbox did not start ($(tail -n 3 "$RIG_DIR/openbox.log" | tr '\n' ' '))"
}

saver_setting() {
    local conf="$XDG_CONFIG_HOME/Orbo/OrboDisplay.ini"
    mkdir -p "$(dirname "$conf")"
    python3 - "$conf" "$1" "$2" <<'PY'
import configparser, sys
path, key, value = sys.argv[1:]
cp = configparser.RawConfigParser()
cp.optionxform = str
cp.read(path)
if not cp.has_section('General'):
    cp.add_section('General')
cp.set('General', key, value)
with open(path, 'w') as f:
    cp.write(f, space_around_delimiters=False)
PY
}

saver_host_start() {
    ORBO_SAVER_STATUS="$SAVER_STATUS" "$SAVER_HOST" >"$RIG_DIR/host.log" 2>&1 &
    HOST_PID=$!
    RIG_PIDS+=("$HOST_PID")
    rig_show_on_fail "$RIG_DIR/host.log" 30
    WIN=""
    for _ in $(seq 1 100); do
        WIN="$(xdotool search --onlyvisible --name '^Orbo Visualizer$' 2>/dev/null | head -n 1 || true)"
        [ -n "$WIN" ] && [ -f "$SAVER_STATUS" ] && return 0
        sleep 0.1
    done
    fail "no window titled 'Orbo Visualizer'"
}

saver_status() {
    sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" "$SAVER_STATUS" | head -n 1
}

saver_wait() {
    local key="$1" want="$2" seconds="${3:-5}" i
    for i in $(seq 1 $((seconds * 10))); do
        [ "$(saver_status "$key")" = "$want" ] && return 0
        sleep 0.1
    done
    fail "$key did not become $want within $seconds s (status: $(head -n 1 "$SAVER_STATUS"))"
}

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
