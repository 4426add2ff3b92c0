#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Korvid need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev libqt6opengl6-dev qcoro-qt6-dev
  libvlc-dev vlc-plugin-base vlc-plugin-video-output vlc-bin
  libcpp-httplib-dev libexpat1-dev libsimdjson-dev nlohmann-json3-dev
  libflatbuffers-dev libqrencode-dev zlib1g-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format
  ffmpeg xvfb xauth x11-utils imagemagick fonts-dejavu-core libxcb1-dev libxcb-xtest0-dev dbus
  iso-codes zbar-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
