#!/usr/bin/env bash
# How fast orbo-tool video makes a music video of a three-minute song, in a private X server
# (the OpenGL canvas on whatever GL the machine has: llvmpipe without a GPU). One row per
# case: the speed as a multiple of real time (over 1.0: faster than the song plays), wall and
# processor milliseconds per frame, then where the processor time went. On a machine that
# others are loading, the processor times are the figures to compare.
#   bench/video.sh [build-dir] [seconds of song, default 180] [case ...]
# Cases: ribbon, bars, analyzer, eqGraph, classic, contours, tube, ribbon60, ribbon720, or
# all (the default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-180}"
shift $(($# > 2 ? 2 : $#))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(ribbon bars analyzer eqGraph classic contours tube ribbon60 ribbon720)
source "$root/tests/e2e/rig.sh"
rig_begin
rig_start_xvfb 1280x720
song="$RIG_DIR/song.wav"
# Ten seconds of chords, a bass line and hiss, repeated to the length asked for.
sox -n -r 48000 -c 2 "$RIG_DIR/part.wav" synth 10 pluck C3 pluck E3 pluck G3 pluck C5 sine 55 pinknoise \
    remix 1,3,5v0.3,6v0.1 2,4,5v0.3,6v0.1 tremolo 3 60 vol 0.6 2>/dev/null
sox "$RIG_DIR/part.wav" "$song" repeat $(((seconds + 9) / 10 - 1)) trim 0 "$seconds" 2>/dev/null

args_of() {
    case "$1" in
    ribbon) echo "--style ribbon" ;;
    tube) echo "--style ribbon --set ribbonWindowTube=true" ;;
    ribbon60) echo "--style ribbon --fps 60" ;;
    ribbon720) echo "--style ribbon --size 1280x720" ;;
    *) echo "--style $1" ;;
    esac
}

printf '%-10s %-9s %4s %7s %9s %9s  %s\n' case size fps speed "wall ms" "cpu ms" "cpu ms per frame by stage"
for c in "${cases[@]}"; do
    # shellcheck disable=SC2046
    "$build/tools/orbo-tool" video --audio "$song" --out "$RIG_DIR/$c.mp4" --size 1920x1080 $(args_of "$c") \
        --json --stats | tail -n 1 >"$RIG_DIR/$c.json"
    python3 - "$c" "$RIG_DIR/$c.json" "$RIG_DIR/$c.mp4" <<'EOF'
import json, subprocess, sys
name, line, video = sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3]
probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "stream=width,height,r_frame_rate", "-of", "json", video],
                                  capture_output=True, text=True).stdout)["streams"][0]
s = line["stats"]
n = s["frames"]
stages = ", ".join(f"{r['stage']} {1000 * r['cpuSeconds'] / n:.1f}" for r in s["stages"] if r["cpuSeconds"] > 0)
print(f"{name:10} {probe['width']}x{probe['height']:<4} {probe['r_frame_rate'].split('/')[0]:>4} "
      f"{line['speed']:6.2f}x {1000 * s['wallSeconds'] / n:9.1f} {1000 * s['cpuSeconds'] / n:9.1f}  {stages}")
EOF
done
