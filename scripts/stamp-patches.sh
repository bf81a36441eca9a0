#!/usr/bin/env bash
# Writes into every patch in patches/juce the stamp its content has: run it
# after editing a patch. The stamp goes after the marker on the patch's
# "Marker:" line and on the lines it adds, so that a tree holding an older
# revision of the patch is told apart (cmake/JucePatches.cmake).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -DPATCH_DIR="$ROOT/patches/juce" -DMODE=stamp -P "$ROOT/cmake/JucePatches.cmake"
