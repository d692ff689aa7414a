#!/usr/bin/env bash
# The Debian package as a packager and a user meet it: made by cpack from this build tree
# (no second compile), checked by lintian (no errors), desktop-file-validate and appstreamcli,
# installed with dpkg into a throwaway root where the installed programs run (orbo-tool on a
# file in that root, orbo-loopback with its installed plug-in on a private PulseAudio
# server), its user unit checked by systemd, and purged again: what the purge leaves is
# listed, and must be nothing but the user's own files.
# Usage: package.sh BUILD_DIR   (ORBO_RIG names tests/e2e/rig.sh, ORBO_VERSION the version)
set -euo pipefail
build="$1"
version="$ORBO_VERSION"
source "$ORBO_RIG"
rig_begin
# The audio server and its clients keep their cookie out of the throwaway root's home.
export PULSE_COOKIE="$RIG_DIR/pulse-cookie"
rig_start_pulse
work="$RIG_DIR/package"
root="$work/root"
mkdir -p "$work" "$root"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "cpack"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$work/out"/orbo-visualizer_"$version"_*.deb)"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libqt6core6 libpulse0 libsndfile1 qt6-qpa-plugins libavcodec59 libavformat59 libswresample4 libavutil57; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library (shlibdeps did not run?)"
done

step "lintian"
rc=0
lintian --fail-on error --info "$deb" >"$work/lintian.log" 2>&1 || rc=$?
grep -v "running with root privileges" "$work/lintian.log" || echo "(nothing to report)"
[ "$rc" = 0 ] || fail "lintian reports errors"

step "dpkg --root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# Every file of the package, even where the machine's dpkg leaves out manual pages and
# documentation (as container images do).
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null --path-include='*' "$@"; }
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
for file in usr/bin/OrboDisplay usr/bin/orbo-tool usr/bin/orbo-loopback \
    usr/lib/orbo-visualizer/plugins/libOrboVirtualStereo.so usr/lib/systemd/user/orbo-loopback.service \
    usr/share/applications/orbo-visualizer.desktop usr/share/metainfo/net.fernwick.OrboDisplay.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/orbo-visualizer.svg usr/share/doc/orbo-visualizer/copyright \
    usr/share/doc/orbo-visualizer/changelog.gz usr/share/man/man1/OrboDisplay.1.gz \
    usr/share/man/man1/orbo-tool.1.gz usr/share/man/man1/orbo-loopback.1.gz; do
    [ -f "$root/$file" ] || fail "the package does not install /$file"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/orbo-visualizer.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done

step "desktop entry, metainfo, manual pages"
desktop-file-validate "$root/usr/share/applications/orbo-visualizer.desktop" || fail "desktop-file-validate"
grep -qx "X-Orbo-Version=$version" "$root/usr/share/applications/orbo-visualizer.desktop" || fail "desktop entry version"
appstreamcli validate --no-net "$root/usr/share/metainfo/net.fernwick.OrboDisplay.metainfo.xml" || fail "appstreamcli"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/net.fernwick.OrboDisplay.metainfo.xml" ||
    fail "metainfo release version"
for page in OrboDisplay orbo-tool orbo-loopback; do
    text="$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man $page: $(cat "$work/man.err")"
    grep -q "^NAME" <<<"$text" && grep -q "Orbo Visualizer $version" <<<"$text" || fail "man page $page"
done

step "the installed programs"
export HOME="$root/home/user" XDG_CONFIG_HOME="$root/home/user/.config" XDG_DATA_HOME="$root/home/user/.local/share"
mkdir -p "$HOME"
for program in OrboDisplay orbo-tool orbo-loopback; do
    [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done
"$root/usr/bin/orbo-tool" --version
sox -n -r 48000 -c 2 "$HOME/tone.wav" synth 1 sine 1000
"$root/usr/bin/orbo-tool" spectrum "$HOME/tone.wav" --at 0.5 >"$work/spectrum.json"
peak="$(python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(len(a), max(range(len(a)), key=lambda j: a[j]))' "$work/spectrum.json")"
echo "orbo-tool spectrum on $HOME/tone.wav: bands and loudest band: $peak"
[ "$peak" = "140 79" ] || fail "installed orbo-tool spectrum: $peak"
# The music video links FFmpeg's libraries: a short one on the raster canvas.
"$root/usr/bin/orbo-tool" video --audio "$HOME/tone.wav" --out "$HOME/tone.mp4" --size 160x90 --canvas raster --quiet ||
    fail "installed orbo-tool video"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$HOME/tone.mp4" | tr '\n' ' ')" = "h264 aac " ] ||
    fail "installed orbo-tool video made no H.264 and AAC"
rm "$HOME/tone.mp4"

# orbo-loopback finds its plug-in where the package put it, and publishes the device.
"$root/usr/bin/orbo-loopback" --rate 44100 >"$work/loopback.log" 2>&1 &
loopback=$!
for _ in $(seq 1 50); do
    pactl list short sinks | grep -q orbo_stereo && break
    sleep 0.1
done
pactl list short sinks | grep -q orbo_stereo || { cat "$work/loopback.log" >&2; fail "installed orbo-loopback"; }
kill -TERM "$loopback"
wait "$loopback" || fail "installed orbo-loopback did not stop cleanly"

step "systemd user unit"
unit="$root/usr/lib/systemd/user/orbo-loopback.service"
grep -qx "ExecStart=/usr/bin/orbo-loopback --wait-for-server" "$unit" || fail "unit: $(grep ExecStart "$unit")"
# Checked as installed, with its program and manual page looked up in the throwaway root.
mkdir -p "$work/unit"
sed "s|ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/unit/orbo-loopback.service"
MANPATH="$root/usr/share/man" systemd-analyze verify --user "$work/unit/orbo-loopback.service" \
    >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; fail "systemd-analyze verify"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "systemd-analyze verify complained"; }

step "purge"
# What the user's own use leaves: the settings and the window frame, the learned clips,
# the loopback's stored rate (written by the run above).
mkdir -p "$XDG_CONFIG_HOME/Orbo" "$XDG_DATA_HOME/Orbo Display"
printf '[General]\nknobWaveStyle=bars\n' >"$XDG_CONFIG_HOME/Orbo/OrboDisplay.ini"
printf '[]\n' >"$XDG_DATA_HOME/Orbo Display/learned-patterns.json"
rm "$HOME/tone.wav"
dpkg_root --purge orbo-visualizer >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left="$(cd "$root" && find . -type f -not -path './var/lib/dpkg/*' | sort)"
echo "a purge leaves:"
sed 's/^/  /' <<<"$left"
outside="$(grep -v '^\./home/user/' <<<"$left" || true)"
[ -z "$outside" ] || fail "the purge left files that are not the user's: $outside"
grep -q "plugin-storage.ini" <<<"$left" || fail "the loopback's stored rate was not where expected"

echo "PASS"
