#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Korvid need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

# DejaVu draws no emoji (a box instead); Noto Color Emoji draws those of the logs, channel and playlist names.
packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev libqt6opengl6-dev qcoro-qt6-dev
  libvlc-dev vlc-plugin-base vlc-plugin-video-output vlc-bin
  libcpp-httplib-dev libexpat1-dev libsimdjson-dev nlohmann-json3-dev
  libflatbuffers-dev libqrencode-dev zlib1g-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format
  ffmpeg xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-color-emoji libxcb1-dev libxcb-xtest0-dev dbus
  iso-codes zbar-tools chromium tesseract-ocr
)
# The browser test drives chromium from node; a node already installed (from Debian or elsewhere) is kept.
command -v node >/dev/null || packages+=(nodejs npm)

# The browser test's driver, playwright-core at the version tests/browser/package-lock.json pins; never a browser
# download (the test uses Debian's chromium).
install_browser_driver() {
  local folder
  folder="$(dirname "$0")/../tests/browser"
  [ -d "$folder/node_modules/playwright-core" ] && return 0
  command -v npm >/dev/null || return 0
  (cd "$folder" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts >/dev/null) ||
    echo "playwright-core could not be installed: the browser test will be skipped"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
install_browser_driver
