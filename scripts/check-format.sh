#!/usr/bin/env bash
# Fails when a C++ file differs from the house format (.clang-format). With a commit argument only the files changed
# since it are checked; without, every tracked C++ file. `clang-format -i <file>` mends a reported file.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h' '*.inl')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.inl')
fi
[ ${#files[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${files[@]}"
