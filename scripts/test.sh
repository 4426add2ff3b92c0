#!/usr/bin/env bash
# Builds everything and runs every test. Tests that need a real display get a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs="${KORVID_JOBS:-$(nproc)}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# A test that fails and then passes when run once more is printed with its failure and does not fail the run:
# a shared machine's stall should not hide the rest of the suite. Such a test is still a fault to mend, so the run
# ends by naming it.
status=0
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$jobs" "$@" 2>&1 | tee "$log" || status=$?
# CTest prints a retry's result without the "n/N" count that a first run's result starts with.
retried="$(sed -nE 's/^ +Test +#[0-9]+: ([^ ]+) .*Passed.*/\1/p' "$log")"
if [ -n "$retried" ]; then
  echo
  echo "Passed only at their retry (faults to mend):"
  printf '  %s\n' $retried
fi
exit "$status"
