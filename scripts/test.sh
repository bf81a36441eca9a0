#!/usr/bin/env bash
# Builds everything and runs the whole test suite (under a virtual X server,
# since the editor tests open windows).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh"

BUILD="$ROOT/build"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --parallel "$JOBS"

# Always on a virtual X server of its own: the editor tests move the pointer.
cd "$BUILD"
exec env -u DISPLAY xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure
