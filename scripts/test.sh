#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then runs the VST3 host
# tests again against a module built with the sanitizers, and the tests that
# call the plug-in from several threads at once against one built with
# ThreadSanitizer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/build.sh"

# Always on a virtual X server of its own: the editor tests move the pointer.
(cd "$ROOT/build" && env -u DISPLAY xvfb-run -a -s "-screen 0 3000x1200x24" ctest --output-on-failure)

bash "$ROOT/scripts/test-sanitized.sh"
bash "$ROOT/scripts/test-threads.sh"
