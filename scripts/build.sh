#!/usr/bin/env bash
# Installs what is missing, then configures and builds Korvid, its tests and korvid-bench in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
