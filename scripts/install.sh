#!/usr/bin/env bash
# Builds the Release plug-in, installs it into ~/.vst3 and loads the
# installed module in the project's own VST3 host to print its identity.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup.sh"

BUILD="$ROOT/build"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --parallel "$JOBS" --target Vornclamp_VST3 vornclamp-host-info

DEST="$HOME/.vst3/Vornclamp.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$DEST.tmp"
cp -a "$BUILD/Vornclamp_artefacts/Release/VST3/Vornclamp.vst3" "$DEST.tmp"
rm -rf "$DEST"
mv "$DEST.tmp" "$DEST"
echo "installed $DEST"
"$BUILD/tools/host-info/vornclamp-host-info" "$DEST"
