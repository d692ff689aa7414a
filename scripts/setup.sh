#!/usr/bin/env bash
# Installs every Debian package Orbo Visualizer needs to build, run and test.
# Idempotent: packages already present are left alone; apt-get update runs once,
# only when something is missing.
set -euo pipefail

packages=(
  # build, tests, benchmarks
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev clang-format git
  # application
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libpulse-dev libsndfile1-dev libxss-dev libxres-dev
  libpam0g-dev libx11-dev libxrandr-dev libxft-dev libxkbcommon-dev libxi-dev
  libxtst-dev
  # music videos: FFmpeg's libraries (H.264 through libx264, AAC, MP4), and ffprobe for the tests
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  # manual pages, icons and the Debian package, with the tools that check it
  scdoc librsvg2-bin dpkg-dev fakeroot file binutils lintian desktop-file-utils appstream systemd man-db
  # screen-saver checks: a window manager, a second X client's grab and cursor probes, and a
  # real two-screen X server (Xorg with the dummy video driver, screens switched with xrandr)
  openbox libxfixes-dev libxtst-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # test rig: audio server, tones, windows, screenshots, PAM stand-in
  pulseaudio pulseaudio-utils sox xvfb xdotool x11-utils imagemagick libpam-wrapper python3 gawk
  # test rig: connections waiting on a stopped program's socket (ss)
  iproute2
  # OpenGL without a GPU (Mesa's llvmpipe, through GLX in Xvfb) for the OpenGL canvas tests
  libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core
  # test rig: a private system bus for the fake polkit
  dbus-daemon
  # test rig: keyboard layouts switched under test (setxkbmap), a real fault injected into the lock
  # guard (gdb)
  x11-xkb-utils xkb-data gdb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
