#!/usr/bin/env bash
# Builds the test programs whose code runs on more than one thread (the workers, the thread pool, the caches and
# their clients; label "threads") with ThreadSanitizer in build-tsan/ and runs them. Reports from inside
# third-party libraries are suppressed in tests/sanitizers/tsan.supp, each with its reason; a race in our own code
# is mended, never listed there. Any report fails the test it came from.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
# Direct mode stays off, as in scripts/build.sh: its manifests name headers by absolute path.
export CCACHE_NODIRECT=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# KORVID_JOBS: parallel compile and test jobs (default: one per core), for machines shared with other work.
jobs="${KORVID_JOBS:-$(nproc)}"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# ignore_noninstrumented_modules=1: Qt, QCoro, zlib and cpp-httplib are not built with the sanitizer; their own
# allocations and copies are not checked (a race in them could not be mended here), and the locks that order them
# are invisible, which made every hand-over through them a report. Our code is checked in full.
export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp:ignore_noninstrumented_modules=1:second_deadlock_stack=1"
# Left out: the chunk cache's crash test checks one single-threaded helper process killed mid-write; that helper,
# built with the sanitizer, takes longer than the test waits to build its 20 MB file. The other stages run it.
exec ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads \
  -E '^ChunkCacheTest\.AProcessKilledWhileWritingAChunkLeavesThePreviousChunksReadable$' "$@"
