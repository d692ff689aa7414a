#!/usr/bin/env bash
# orbo-tool spectrum on real files made by sox: the band levels, the stereo sum, the gain,
# and the one-line errors with exit code 2.
set -euo pipefail
build="$1"
tool="$build/tools/orbo-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$ORBO_RIG"

sox -n -r 48000 -c 1 "$work/mono.wav" synth 1 sine 1000
sox -n -r 48000 -c 2 "$work/stereo.flac" synth 1 sine 1000
sox -n -r 44100 -c 4 "$work/quad.wav" synth 1 sine 1000 sine 1000 sine 3000 sine 3000

peak() { python3 -c 'import json,sys; a=json.load(sys.stdin); assert len(a)==140, len(a); i=max(range(140), key=lambda j:a[j]); print(i, round(a[i],1))'; }

read -r band level < <("$tool" spectrum "$work/mono.wav" --at 0.5 --gain-db 0 | peak)
[ "$band" = 79 ] || fail "mono peak in band $band"
python3 -c "import sys; sys.exit(0 if abs($level + 6) < 1 else 1)" || fail "mono peak level $level"

# Two full-scale channels sum to twice the amplitude: +6 dB.
read -r band level < <("$tool" spectrum "$work/stereo.flac" --at 0.5 --gain-db 0 | peak)
[ "$band" = 79 ] || fail "stereo peak in band $band"
python3 -c "import sys; sys.exit(0 if abs($level - 0) < 1 else 1)" || fail "stereo peak level $level"

# The default gain is -16 dB.
read -r band level < <("$tool" spectrum "$work/stereo.flac" --at 0.5 | peak)
python3 -c "import sys; sys.exit(0 if abs($level + 16) < 1 else 1)" || fail "default gain peak level $level"

# Only the first two channels count.
sox "$work/quad.wav" "$work/front.wav" remix 1 2
[ "$("$tool" spectrum "$work/quad.wav" --at 0.5)" = "$("$tool" spectrum "$work/front.wav" --at 0.5)" ] ||
    fail "channels 3 and 4 changed the spectrum"

expect_error() {
    local out rc=0
    out="$("$tool" spectrum "$@" 2>&1 >/dev/null)" || rc=$?
    [ "$rc" = 2 ] || fail "exit $rc for: $*"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line for: $*: $out"
}
expect_error "$work/missing.wav" --at 0.5
expect_error "$work/mono.wav" --at 0.05
expect_error "$work/mono.wav" --at 1.5
expect_error "$work/mono.wav" --at abc
expect_error "$work/mono.wav" --at 0.5 --gain-db
expect_error "$work/mono.wav"
printf 'not audio at all' > "$work/junk.wav"
expect_error "$work/junk.wav" --at 0.5
head -c 30000 "$work/mono.wav" > "$work/truncated.wav"
expect_error "$work/truncated.wav" --at 0.5
echo "spectrum tool: all checks passed"
