#!/usr/bin/env bash
# Builds everything and runs every test. Tests that need a real display get a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs="${KORVID_JOBS:-$(nproc)}"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j "$jobs" "$@"
