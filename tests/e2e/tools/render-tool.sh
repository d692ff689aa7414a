#!/usr/bin/env bash
# orbo-tool render and bench as people and scripts use them: a real audio file made with
# sox, real PNG and JSON files on disk, and the one-line errors with exit code 2.
# Usage: render-tool.sh BUILD_DIR   (ORBO_VERSION names the version)
set -euo pipefail
tool="$1/tools/orbo-tool"
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

png_size() { identify -format '%wx%h' "$1"; }

# Two chords and a low thump: a few seconds of something like music.
sox -n -r 48000 -c 2 "$work/music.wav" synth 3 pluck C3 pluck E3 pluck G3 pluck C5 sine 55 \
    remix 1,3,5 2,4,5 vol 0.5 2>/dev/null

for style in analyzer eqGraph bars classic ribbon contours; do
    out="$work/$style.png"
    check "render $style" "$tool" render --style "$style" --audio "$work/music.wav" --at 1.5 --size 480x270 --out "$out"
    check "$style is a 480x270 PNG" test "$(png_size "$out")" = 480x270
done

# A stored style that is no style draws the ribbon, exactly as the ribbon style does ("--at=1.5"
# is "--at 1.5").
check "render a stored unknown style" "$tool" render --style ribbon --set knobWaveStyle=Unknown \
    --audio "$work/music.wav" --at=1.5 --size=480x270 --out "$work/Unknown.png"
check "unknown stored style draws the ribbon" cmp -s "$work/Unknown.png" "$work/ribbon.png"
# The picture depends on the music: the idle ribbon differs from the one with audio.
"$tool" render --style ribbon --at 1.5 --size 480x270 --out "$work/idle.png"
check "idle ribbon differs from the playing one" bash -c "! cmp -s '$work/idle.png' '$work/ribbon.png'"

# Settings overrides and the recorded operations.
check "render tube with ops" "$tool" render --style ribbon --audio "$work/music.wav" --at 2 --size 640x360 \
    --out "$work/tube.png" --ops "$work/tube.json" --set ribbonWindowTube=true --set ribbonPetals=8
check "ops hold 160 patch fills" test "$(grep -c '"op": "fill"' "$work/tube.json")" = 160
check "ops hold strokes with state" grep -q '"blend": "plusLighter"' "$work/tube.json"

# Bad arguments: one line on stderr, exit code 2.
bad() { # bad DESCRIPTION ARGS...
    local what="$1"
    shift
    local rc=0
    "$tool" "$@" 2>"$work/err" >/dev/null || rc=$?
    check "$what: exit 2" test "$rc" = 2
    check "$what: one line" test "$(wc -l <"$work/err")" = 1
}
bad "missing --at" render --style ribbon --size 480x270 --out "$work/x.png"
bad "bad size" render --style ribbon --at 1 --size 480by270 --out "$work/x.png"
bad "negative time" render --style ribbon --at -1 --size 480x270 --out "$work/x.png"
bad "unknown setting" render --style ribbon --at 1 --size 480x270 --out "$work/x.png" --set nosuch=1
bad "bad setting value" render --style ribbon --at 1 --size 480x270 --out "$work/x.png" --set ribbonPetals=many
bad "missing audio file" render --style ribbon --audio "$work/none.wav" --at 1 --size 480x270 --out "$work/x.png"
bad "past the end" render --style ribbon --audio "$work/music.wav" --at 9 --size 480x270 --out "$work/x.png"
bad "unknown option" render --style ribbon --at 1 --size 480x270 --out "$work/x.png" --colour red
bad "bench frames" bench --frames 0
bad "unknown command" paint
bad "no command"
# Asked for by name, a style that is no style is refused with the list of styles.
bad "unknown style" render --style Unknown --at 1 --size 480x270 --out "$work/x.png"
check "unknown style lists the styles" grep -q "off, analyzer, eqGraph, bars, classic, ribbon, contours" "$work/err"

# Help and version: on stdout, exit 0, for the tool and for each command.
for args in "--help" "help render" "render --help" "spectrum --help" "listen --help" "bench --help"; do
    # shellcheck disable=SC2086
    check "$args prints usage" bash -c "'$tool' $args 2>/dev/null | grep -q '^Usage: orbo-tool'"
done
check "--version" test "$("$tool" --version)" = "orbo-tool $ORBO_VERSION"
check "render --version" test "$("$tool" render --version)" = "orbo-tool $ORBO_VERSION"
bad "unknown canvas" render --style ribbon --at 1 --size 480x270 --out "$work/x.png" --canvas metal
bad "bench canvas" bench --canvas metal

# A short bench prints a row per style: median, p95 and processor milliseconds, frames a second.
check "bench runs" bash -c "'$tool' bench --size 320x180 --frames 3 --canvas raster > '$work/bench.txt'"
for style in analyzer eqGraph bars classic ribbon contours; do
    check "bench times $style" grep -q -E "^$style +[0-9]+\.[0-9]+ +[0-9]+\.[0-9]+ +[0-9]+\.[0-9]+ +[0-9]+\.[0-9]+$" "$work/bench.txt"
done

# Without a display the off-screen platform has no OpenGL: one line of error, exit code 2.
rc=0
env -u DISPLAY "$tool" render --style ribbon --at 1 --size 64x64 --out "$work/gl.png" --canvas gl 2>"$work/err" || rc=$?
check "--canvas gl without a display exits 2" test "$rc" = 2
check "--canvas gl without a display says there is no OpenGL context" grep -q "no OpenGL context" "$work/err"
check "--canvas gl without a display says it in one line" test "$(wc -l <"$work/err")" = 1

echo "$failures failure(s)"
test "$failures" = 0
