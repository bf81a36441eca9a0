#!/usr/bin/env bash
# Installs what is missing, configures build/ (Release) and builds the given
# targets, or everything when none are given.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh"

BUILD="$ROOT/build"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$#" -gt 0 ]; then
  cmake --build "$BUILD" --parallel "$JOBS" --target "$@"
else
  cmake --build "$BUILD" --parallel "$JOBS"
fi
