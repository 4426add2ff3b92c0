#!/usr/bin/env bash
# Builds everything with AddressSanitizer and LeakSanitizer in build-asan/ and runs every test there; the rooms that
# read outside bytes (caches, sources) are also built with UndefinedBehaviorSanitizer, which stops the test that
# meets undefined behaviour there, with the stack that led there.
# Leaks in third-party libraries are suppressed in tests/sanitizers/lsan.supp, each with its reason; the one
# third-party finding a suppression file cannot name is turned off below.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/compiler-cache.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# alloc_dealloc_mismatch: libVLC's adaptive (HLS) demuxer frees with free() what it allocated with new; GCC 12's
# ASan cannot suppress this check per library, and our own code is checked for it at compile time.
# Every program that runs libVLC also reads tests/sanitizers/asan_default_options.cpp, which keeps the leak check
# at exit from scanning dynamic TLS ranges that GCC 12's runtime guesses wrong.
export ASAN_OPTIONS="alloc_dealloc_mismatch=0"
export UBSAN_OPTIONS="print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
# Left out, run by the ordinary stage: the catalogue worker's playlist that turned into an endless stream. Under a
# sanitizer's runtime on a busy machine the download can stall before it reaches its ceiling (seen under both
# sanitizers); it gives no report and fails at its wait. Also the acknowledgements' check of what the shipped program
# links: a sanitizer build links other libraries (its runtimes, GL directly) than the program people run.
export KORVID_TEST_EXCLUDE="WorkerTest.ASourceWhosePlaylistTurnedIntoAStreamEndsWithTheCeilingsLine:Acknowledgements.EveryPackageTheProgramLinksHasASection"
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir build-asan --output-on-failure --repeat until-pass:2 -j "$jobs" "$@"
