#!/usr/bin/env bash
# Builds everything and runs every test. Tests that need a real display get a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs="${KORVID_JOBS:-$(nproc)}"
# A test that fails and then passes when run once more is printed with its failure and does not fail the run:
# a shared machine's stall should not hide the rest of the suite. Such a test is still a fault to mend.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$jobs" "$@"
