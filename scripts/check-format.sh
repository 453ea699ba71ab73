#!/usr/bin/env bash
# Fails when a C++ source of the checkout (tracked, or new and not ignored) differs from .clang-format, naming each file that does.
# `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# New files not yet added count too, so that --fix before a first commit covers them.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  if ! clang-format "$f" | cmp -s - "$f"; then differ+=("$f"); fi
done
if ((${#differ[@]})); then
  printf 'check-format: %s differs from .clang-format\n' "${differ[@]}" >&2
  echo "check-format: run scripts/check-format.sh --fix" >&2
  exit 1
fi
