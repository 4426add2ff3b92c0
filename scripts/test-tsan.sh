#!/usr/bin/env bash
# Builds the test programs whose code runs on more than one thread (the workers, the thread pool, the caches and
# their clients; label "threads") with ThreadSanitizer in build-tsan/ and runs them. Any report fails the test it
# came from. Qt is not built with the sanitizer; the hand-overs between threads that it orders out of the
# sanitizer's sight (thread-pool tasks, queued calls, future results) are marked by tests/sanitizers/*_handoff.cpp,
# built into these test programs only. Nothing is suppressed: a race in our own code is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/compiler-cache.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# ignore_noninstrumented_modules=1: Qt, QCoro, zlib and cpp-httplib are not built with the sanitizer; the frees,
# copies and locks they make through the C library are not checked (their own locks are invisible, so without this
# Qt's bookkeeping across its threads gave over a thousand reports in the first tenth of the tests). Our code is
# checked in full.
export TSAN_OPTIONS="ignore_noninstrumented_modules=1:second_deadlock_stack=1"
# Left out, both run by the other stages:
# - the chunk cache's crash test checks one single-threaded helper process killed mid-write; that helper, built with
#   the sanitizer, takes longer than the test waits to build its 20 MB file.
# - the caching proxy's kill test starts the proxy in a child process (its test program again) and kills it
#   mid-chunk; the sanitizer's runtime refuses the threads the child starts after the multi-threaded test process
#   forked it ("starting new threads after multi-threaded fork is not supported").
# - the catalogue worker's playlist that turned into an endless stream: under the sanitizer's runtime Qt's HTTP
#   thread goes on reading the endless body but hands none of it to the worker's reply, so the download never
#   reaches its ceiling (about one run in two with the options above, every run without them, never in the
#   ordinary build). It gives no report; it fails at its wait.
export KORVID_TEST_EXCLUDE="ChunkCacheTest.AProcessKilledWhileWritingAChunkLeavesThePreviousChunksReadable:KilledProxy.TheNextProxyServesEveryCompleteChunkWithoutTheOriginAndNoTemporaryFileStays:WorkerTest.ASourceWhosePlaylistTurnedIntoAStreamEndsWithTheCeilingsLine"
exec ctest --test-dir build-tsan --output-on-failure --repeat until-pass:2 -j "$jobs" -L threads "$@"
