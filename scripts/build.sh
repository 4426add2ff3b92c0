#!/usr/bin/env bash
# Installs what is missing, then configures and builds Korvid, its tests and korvid-bench in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# ccache keys on paths relative to the source root, so every clone and work tree shares one cache. Direct mode
# stays off: its manifests name headers by absolute path, so a clone could be handed an object built against
# another tree's headers; the preprocessed text is the only key that is right for every tree.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_NODIRECT=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# -Werror does not change an object, so objects built without it are reused; ccache replays a cached object's
# warnings, and the build fails on them below, so a warning fails the build whether its object was cached or not.
export CCACHE_IGNOREOPTIONS="-Werror"
cmake --preset dev >/dev/null
# KORVID_JOBS: parallel compile jobs (default: one per core), for machines shared with other work.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
cmake --build --preset dev -j "${KORVID_JOBS:-$(nproc)}" 2>&1 | tee "$log"
if grep -q 'warning:' "$log"; then
  echo "The build has warnings (above); warnings fail the build."
  exit 1
fi
