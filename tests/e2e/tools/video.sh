#!/usr/bin/env bash
# orbo-tool video as a user meets it: real songs made by sox (WAV, MP3, mono), real MP4 files
# read back by ffprobe and ffmpeg, frames of the video laid beside `orbo-tool render` at the
# same moments, the sound checked for its place in time, Ctrl+C and SIGTERM in the middle,
# a full disk, and the one-line errors with exit code 2 that leave no file behind.
set -euo pipefail
build="$1"
tool="$build/tools/orbo-tool"
source "$ORBO_RIG"
rig_begin
rig_start_xvfb 1280x720 || fail "no X server"
work="$RIG_DIR/video"
mkdir -p "$work"
cd "$work"

# A song whose sound changes every 0.2 s (two tones, from a low thump to high notes, and a
# hiss every third step), so the picture at one moment is unlike the one a step later, with a
# loud 2 ms click at 1.25 s.
python3 - <<'EOF'
import math, random, struct, wave
rate, noise = 48000, random.Random(7)
notes = [(55, 220), (880, 1320), (110, 3520), (440, 660), (2000, 6000), (70, 5000), (330, 990), (1500, 150)]
frames = bytearray()
for i in range(3 * rate):
    t = i / rate
    k = int(t / 0.2)
    low, high = notes[k % len(notes)]
    env = math.exp(-6 * (t - 0.2 * k))
    v = 0.3 * env * (math.sin(2 * math.pi * low * t) + math.sin(2 * math.pi * high * t))
    if k % 3 == 2:
        v += 0.15 * env * (noise.random() * 2 - 1)
    if 1.25 <= t < 1.252:
        v = 0.9 if (t - 1.25) * 1000 % 1 < 0.5 else -0.9
    s = int(max(-1, min(1, v)) * 32767)
    frames += struct.pack("<hh", s, s)
with wave.open("song.wav", "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
EOF

probe() { # probe FILE: "codec width height rate pix_fmt duration" per stream, then the file's duration
    ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,pix_fmt,duration,channels \
        -show_entries format=duration -of json "$1"
}
field() { # field JSON PYTHON-EXPRESSION (d is the parsed probe)
    python3 -c "import json,sys; d=json.loads(sys.argv[1]); print($2)" "$1"
}
section() { echo "== $* (at ${SECONDS} s)"; }
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 || true; }
frame_png() { # frame_png VIDEO N OUT
    ffmpeg -v error -y -i "$1" -vf "select=eq(n\,$2)" -vsync 0 -frames:v 1 "$3"
}
# A frame of the video is the window's picture at its moment: as close to `orbo-tool render`
# at that time as the encoder allows (4:2:0 colour alone costs about 36 dB on these
# pictures). SAME_PSNR holds the figure for a contrast afterwards.
same_picture() { # same_picture VIDEO N SECONDS CANVAS RENDER-ARGS...: frame N shows the song at SECONDS
    local video="$1" n="$2" at="$3" canvas="$4"
    shift 4
    frame_png "$video" "$n" "$work/frame.png"
    "$tool" render --audio song.wav --at "$at" --size 480x270 --canvas "$canvas" --out "$work/at.png" "$@" 2>/dev/null
    SAME_PSNR="$(psnr "$work/at.png" "$work/frame.png")"
    echo "frame $n of $video ($canvas $*): ${SAME_PSNR} dB to render --at $at"
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 32 else 1)" "$SAME_PSNR" ||
        fail "frame $n of $video is not the picture at $at s"
}
# ...and the figure tells moments apart: the last frame compared is clearly further from the
# picture a fifth of a second earlier.
unlike_earlier() { # unlike_earlier SECONDS CANVAS RENDER-ARGS...
    local at="$1" canvas="$2" earlier
    shift 2
    earlier="$(python3 -c "print($at - 0.2)")"
    "$tool" render --audio song.wav --at "$earlier" --size 480x270 --canvas "$canvas" --out "$work/earlier.png" "$@" 2>/dev/null
    local other
    other="$(psnr "$work/earlier.png" "$work/frame.png")"
    echo "  and ${other} dB to render --at $earlier"
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) + 6 else 1)" "$SAME_PSNR" "$other" ||
        fail "the frame is as close to $earlier s as to $at s"
}

section "the ribbon on the GL canvas, 30 frames a second"
"$tool" video --audio song.wav --out ribbon.mp4 --style ribbon --size 480x270 --quiet
p="$(probe ribbon.mp4)"
[ "$(field "$p" "len(d['streams'])")" = 2 ] || fail "streams: $p"
[ "$(field "$p" "[(s['codec_name'], s.get('width'), s.get('height'), s['r_frame_rate'], s.get('pix_fmt')) for s in d['streams'] if s['codec_type'] == 'video'][0]")" = \
    "('h264', 480, 270, '30/1', 'yuv420p')" ] || fail "video stream: $p"
[ "$(field "$p" "[s['codec_name'] for s in d['streams'] if s['codec_type'] == 'audio'][0]")" = aac ] || fail "audio: $p"
# Within one frame of the song's three seconds, file and streams alike.
field "$p" "all(abs(float(x) - 3.0) <= 1/30 + 1e-6 for x in [d['format']['duration']] + [s['duration'] for s in d['streams']])" |
    grep -qx True || fail "durations: $p"
# The index comes before the media, so a browser plays while it loads.
python3 - ribbon.mp4 <<'EOF' || fail "the index (moov) is not before the media (mdat)"
import struct, sys
data = open(sys.argv[1], "rb").read()
boxes, at = [], 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    boxes.append(kind.decode())
    at += size if size > 1 else len(data)
sys.exit(0 if boxes.index("moov") < boxes.index("mdat") else 1)
EOF
for n in 30 89 60; do same_picture ribbon.mp4 "$n" "$(python3 -c "print($n / 30)")" gl --style ribbon; done
unlike_earlier 2 gl --style ribbon

section "the sound keeps its place: the click at 1.25 s"
ffmpeg -v error -y -i ribbon.mp4 -vn -ac 1 -ar 48000 -f f32le sound.f32
python3 - sound.f32 <<'EOF' || fail "the click is not at 1.25 s"
import array, sys
s = array.array("f", open(sys.argv[1], "rb").read())
peak = max(range(len(s)), key=lambda i: abs(s[i]))
print(f"click at {peak / 48000:.4f} s, {len(s) / 48000:.4f} s of sound")
# A decoder may keep the encoder's padding of the last 1024-sample block.
sys.exit(0 if abs(peak / 48000 - 1.251) < 0.003 and 2.999 < len(s) / 48000 < 3.0 + 1024 / 48000 else 1)
EOF

section "a backdrop on the raster canvas, 60 frames a second, a stretch of the song"
"$tool" video --audio song.wav --out bars.mp4 --style bars --size 480x270 --fps 60 --from 0.5 --to 2.5 \
    --canvas raster --quiet
p="$(probe bars.mp4)"
[ "$(field "$p" "[s['r_frame_rate'] for s in d['streams'] if s['codec_type'] == 'video'][0]")" = 60/1 ] || fail "rate: $p"
field "$p" "abs(float(d['format']['duration']) - 2.0) <= 1/60 + 1e-6" | grep -qx True || fail "duration: $p"
# Frames of a stretch show the moments of the song: frame 60 is 1.5 s. The backdrop draws 30
# times a second, so frame 61 (1.5167 s) still shows the picture of frame 60.
same_picture bars.mp4 60 1.5 raster --style bars
unlike_earlier 1.5 raster --style bars
frame_png bars.mp4 60 "$work/f60.png"
frame_png bars.mp4 61 "$work/f61.png"
echo "frames 60 and 61: $(psnr "$work/f60.png" "$work/f61.png") dB apart"
python3 -c "import sys; v=sys.argv[1]; sys.exit(0 if v == 'inf' or float(v) > 40 else 1)" \
    "$(psnr "$work/f60.png" "$work/f61.png")" || fail "a 60-frame video of a backdrop changes between its drawings"

# The canvases draw every style alike (their own tests compare them); here the raster canvas,
# which starts fastest.
section "every style and variant makes a playable file"
variants=("off" "analyzer" "eqGraph" "bars" "classic" "ribbon" "contours"
    "ribbon --set ribbonWindowTube=true" "ribbon --set ribbonWindowSpinOn=true --set ribbonWindowDrift=true"
    "contours --set lobeSpinOn=true")
for v in "${variants[@]}"; do
    # shellcheck disable=SC2086
    "$tool" video --audio song.wav --out v.mp4 --size 160x90 --to 1 --canvas raster --quiet --style $v || fail "video --style $v"
    frames="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 v.mp4)"
    [ "$frames" = 30 ] || fail "--style $v: $frames frames decoded"
done

section "MP3 and mono songs"
ffmpeg -v error -y -i song.wav -c:a libmp3lame -b:a 128k song.mp3
sox song.wav -c 1 mono.wav
for song in song.mp3 mono.wav; do
    "$tool" video --audio "$song" --out s.mp4 --size 320x180 --to 2 --canvas raster --quiet || fail "video of $song"
    p="$(probe s.mp4)"
    field "$p" "abs(float(d['format']['duration']) - 2.0) <= 1/30" | grep -qx True || fail "$song duration: $p"
done
[ "$(field "$p" "[s['channels'] for s in d['streams'] if s['codec_type'] == 'audio'][0]")" = 1 ] || fail "mono sound: $p"

section "progress for scripts"
"$tool" video --audio song.wav --out j.mp4 --size 160x90 --canvas raster --json >progress.json
python3 - progress.json <<'EOF' || fail "progress lines: $(cat progress.json)"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
last = lines[-1]
assert last["done"] is True and last["frames"] == 90 and last["out"].endswith("/j.mp4"), last
assert all({"frame", "frames", "speed"} <= set(l) for l in lines[:-1]), lines
EOF

section "Ctrl+C and SIGTERM leave a playable file of what was made"
sox song.wav long.wav repeat 9
for signal in INT TERM; do
    rm -f stop.mp4 stop.json
    "$tool" video --audio long.wav --out stop.mp4 --size 320x180 --canvas raster --json >stop.json &
    pid=$!
    rig_wait_for 120 grep -q '"frame":[1-9][0-9]' stop.json || fail "no progress before SIG$signal"
    kill -"$signal" "$pid"
    rc=0
    wait "$pid" || rc=$?
    expected=$((128 + $(kill -l "$signal")))
    [ "$rc" = "$expected" ] || fail "SIG$signal: exit $rc, not $expected"
    made="$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["frames"])' stop.json)"
    p="$(probe stop.mp4)"
    echo "SIG$signal: $made frames, $(field "$p" "d['format']['duration']") s"
    field "$p" "abs(float(d['format']['duration']) - $made / 30) <= 1/30 and len(d['streams']) == 2" |
        grep -qx True || fail "the file left by SIG$signal: $p"
    [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 stop.mp4)" = "$made" ] ||
        fail "SIG$signal: not every frame decodes"
done
! ls ./*.part 2>/dev/null || fail "a partial file was left behind"

section "help"
"$tool" video --help | grep -q '^Usage: orbo-tool video --audio FILE --out FILE.mp4' || fail "video --help"
"$tool" --help | grep -q '^  orbo-tool video ' || fail "orbo-tool --help does not list video"

section "bad input: one line, exit code 2, no file"
sox -n -r 48000 -c 2 silence.wav trim 0 2
printf 'not audio at all' >junk.wav
mkdir -p folder
touch plainfile
bad() { # bad DESCRIPTION EXPECTED-TEXT ARGS...
    local what="$1" text="$2"
    shift 2
    rm -f bad.mp4
    local rc=0
    "$tool" video "$@" 2>err.txt >/dev/null || rc=$?
    [ "$rc" = 2 ] || fail "$what: exit $rc"
    [ "$(wc -l <err.txt)" = 1 ] || fail "$what: not one line: $(cat err.txt)"
    grep -q -- "$text" err.txt || fail "$what: $(cat err.txt)"
    [ ! -e bad.mp4 ] || fail "$what: a file was left"
    echo "$what: $(cat err.txt)"
}
bad "missing song" "cannot read" --audio none.wav --out bad.mp4
bad "not audio" "cannot read" --audio junk.wav --out bad.mp4
bad "silent song" "is silent" --audio silence.wav --out bad.mp4
bad "odd size" "odd side" --audio song.wav --out bad.mp4 --size 481x270
bad "too large" "too large for H.264" --audio song.wav --out bad.mp4 --size 16384x16384
bad "rate" "not 30 or 60" --audio song.wav --out bad.mp4 --fps 25
bad "past the end" "past the end" --audio song.wav --out bad.mp4 --from 4
bad "missing folder" "cannot write in the folder" --audio song.wav --out missing/bad.mp4
bad "folder under a file" "cannot write in the folder" --audio song.wav --out plainfile/bad.mp4
bad "out is a folder" "is a folder" --audio song.wav --out folder
bad "unknown style" "is not a style" --audio song.wav --out bad.mp4 --style nope
DISPLAY='' bad "gl without a display" "no OpenGL context" --audio song.wav --out bad.mp4 --canvas gl

section "a full disk mid-way"
# A 100 KiB file system in a mount namespace of our own (a user namespace where we are not root).
mkdir -p small
if unshare -rm true 2>/dev/null; then
    rc=0
    unshare -rm bash -c "mount -t tmpfs -o size=100k tmpfs small && \
        '$tool' video --audio long.wav --out small/full.mp4 --size 320x180 --canvas raster --quiet 2>'$work/err.txt'; \
        echo \$? >'$work/rc.txt'; ls -A small >'$work/left.txt'" || rc=$?
    [ "$rc" = 0 ] || fail "could not run in a mount namespace"
    [ "$(cat rc.txt)" = 2 ] || fail "full disk: exit $(cat rc.txt): $(cat err.txt)"
    grep -q "cannot write 'small/full.mp4': No space left on device" err.txt || fail "full disk: $(cat err.txt)"
    [ ! -s left.txt ] || fail "full disk left $(cat left.txt)"
    echo "full disk: $(cat err.txt)"
else
    echo "skipped: no mount namespace can be made here (unshare -rm refused)"
fi
echo "video tool: all checks passed"
