#!/usr/bin/env bash
# Installs what is missing, then configures and builds Korvid, its tests and korvid-bench in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/compiler-cache.sh
# -Werror does not change an object, so objects built without it are reused; ccache replays a cached object's
# warnings, and the build fails on them below, so a warning fails the build whether its object was cached or not.
export CCACHE_IGNOREOPTIONS="-Werror"
cmake --preset dev >/dev/null
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
cmake --build --preset dev -j "$jobs" 2>&1 | tee "$log"
if grep -q 'warning:' "$log"; then
  echo "The build has warnings (above); warnings fail the build."
  exit 1
fi
