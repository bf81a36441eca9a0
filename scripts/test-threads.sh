#!/usr/bin/env bash
# Builds the VST3 module and the VST3 host tests with ThreadSanitizer into
# build-tsan/ and runs the tests that call the plug-in from several threads at
# once (test.sh runs it last; on its own, after changing what the host's
# threads, the audio thread or the framework's message thread touch). Any
# report fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/instrumented-build.sh"
instrumented_build build-tsan VORNCLAMP_SANITIZE_THREADS --target VornclampHostTests

export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
env -u DISPLAY xvfb-run -a "$BUILD/tests/host/VornclampHostTests" --gtest_filter="${1:-HostThreads.*:StateRestore.*}"
