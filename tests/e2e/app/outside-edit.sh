#!/usr/bin/env bash
# The settings file edited by hand while OrboDisplay runs: the change reaches the picture and the
# controls ("Display: Mirrored bars") at once, however the editor writes the file; an edit that
# cannot be read is said and left alone; the program's own writes never come back as outside
# edits. The controls say at debug level what their buttons read and where they are.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_start_xvfb 1280x720
rig_shots
log="$RIG_DIR/app.log"
rig_show_on_fail "$log" 30
rig_set_setting knobWaveStyle ribbon

QT_LOGGING_RULES="orbo.controls.debug=true" "$build/app/OrboDisplay" >"$log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_wait_window 20
sleep 1

# The button row shows with a mouse movement and says what its style button reads.
button_reads() { # TEXT
    xdotool mousemove 400 300 sleep 0.1 mousemove 420 310
    rig_wait_for 3 grep -qF "button Display: $1 at" "$log"
}
button_reads Ribbon || fail "the style button does not read 'Display: Ribbon'"
outside_changes() { grep -c "changed by another program" "$log" || true; }

# Edits the way editors write: in place (truncate and write), and by a rename over the file.
edit_in_place() { python3 -c "import sys; p=sys.argv[1]; s=open(p).read().replace(sys.argv[2], sys.argv[3]); open(p,'w').write(s)" "$RIG_SETTINGS" "$1" "$2"; }
edit_by_rename() { sed -i "s/$1/$2/" "$RIG_SETTINGS"; }
more_outside_changes() { [ "$(outside_changes)" -gt "$1" ]; }
applied_within() { # STYLE TITLE HOW (the edit made just before, with SEEN outside changes before it)
    local start took
    start="$(now_ms)"
    rig_wait_for 10 more_outside_changes "$seen" || fail "$3: the edit was not taken in"
    grep "changed by another program" "$log" | tail -n 1 | grep -q knobWaveStyle ||
        fail "$3: $(grep "changed by another program" "$log" | tail -n 1)"
    took=$(($(now_ms) - start))
    button_reads "$2" || fail "$3: the style button does not read 'Display: $2'"
    echo "$3: knobWaveStyle=$1 taken in within $took ms; the button reads 'Display: $2'"
}

seen="$(outside_changes)"
edit_in_place knobWaveStyle=ribbon knobWaveStyle=bars
applied_within bars "Mirrored bars" "edited in place"
import -window root "$SHOTS/outside-edit-bars.png"

# The program's own change (a key) is no outside edit, and does not undo the hand edit.
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
n_before="$(outside_changes)"
xdotool key n
rig_wait_for 5 grep -q "^knobWaveStyle=classic" "$RIG_SETTINGS" || fail "the key's change did not reach the file"
sleep 1
[ "$(outside_changes)" = "$n_before" ] || fail "the program's own write came back as an outside edit"
echo "the program's own write is not taken for an outside edit"

seen="$(outside_changes)"
edit_by_rename knobWaveStyle=classic knobWaveStyle=contours
applied_within contours "Rainbow lobes" "replaced by a rename"

# An edit that cannot be read: said, not applied, and the file is left as the hand left it.
printf '[General\n\001\002knobWaveStyle=analyzer\n' >"$RIG_SETTINGS.broken"
cp "$RIG_SETTINGS.broken" "$RIG_SETTINGS"
rig_wait_for 10 grep -q "was changed but cannot be read" "$log" || fail "an unreadable edit was not said"
sleep 1
cmp -s "$RIG_SETTINGS" "$RIG_SETTINGS.broken" || fail "the unreadable file was written over"
button_reads "Rainbow lobes" || fail "an unreadable edit changed the style"
echo "an unreadable edit is said and left alone"
