#!/usr/bin/env bash
# Builds the VST3 module, the VST3 host tests (the real-window tests among
# them) and the host tool with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/, and runs those tests on a virtual X server of their own.
# Any sanitizer report fails the run, leaks included.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/instrumented-build.sh"
instrumented_build build-asan VORNCLAMP_SANITIZE

# The first report ends the process with exit code 1: an error, an
# undefined-behaviour report or, when the process exits, a leak.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="exitcode=1:print_suppressions=0:suppressions=$ROOT/tests/lsan-suppressions.txt"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
(cd "$BUILD" && env -u DISPLAY xvfb-run -a -s "-screen 0 3000x1200x24" ctest --output-on-failure) || status=$?

# A test whose failure is expected, or that passes on its output alone, would
# hide a report behind its verdict: look for reports in every test's output.
if grep -E -n "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: [A-Za-z]+Sanitizer" \
     "$BUILD/Testing/Temporary/LastTest.log"; then
  echo "test-sanitized: sanitizer reports in the test output (in full: $BUILD/Testing/Temporary/LastTest.log)" >&2
  status=1
fi
exit "$status"
