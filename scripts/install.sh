#!/usr/bin/env bash
# Builds the Release plug-in, installs it into ~/.vst3 and loads the
# installed module in the project's own VST3 host to print its identity.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/build.sh" Vornclamp_VST3 vornclamp-host-info

DEST="$HOME/.vst3/Vornclamp.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$DEST.tmp"
cp -a "$ROOT/build/Vornclamp_artefacts/Release/VST3/Vornclamp.vst3" "$DEST.tmp"
rm -rf "$DEST"
mv "$DEST.tmp" "$DEST"
echo "installed $DEST"
"$ROOT/build/tools/host-info/vornclamp-host-info" "$DEST"
