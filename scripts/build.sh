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
cmake --preset dev >/dev/null
# KORVID_JOBS: parallel compile jobs (default: one per core), for machines shared with other work.
cmake --build --preset dev -j "${KORVID_JOBS:-$(nproc)}"
