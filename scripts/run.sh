#!/usr/bin/env bash
# Builds Korvid if needed and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/bin/korvid "$@"
