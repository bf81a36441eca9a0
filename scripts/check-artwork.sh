#!/usr/bin/env bash
# Checks that the artwork generator reproduces the committed images: rebuilds
# it, redraws all images into a temporary folder and compares them byte for
# byte with resources/.
#
#   scripts/check-artwork.sh [--build DIR] [--generator PATH]
#
# --build DIR       build folder to rebuild the generator in (default: build/)
# --generator PATH  use this generator as it is, without rebuilding
#
# To change the artwork: edit tools/artwork, rebuild, run
#   build/tools/artwork/VornclampArtwork_artefacts/Release/vornclamp-artwork resources
# and commit the images with the generator change.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
GEN=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2"; shift 2 ;;
    --generator) GEN="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--generator PATH]" >&2; exit 2 ;;
  esac
done

if [ -z "$GEN" ]; then
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$BUILD" --target VornclampArtwork --parallel "${JOBS:-4}" >/dev/null
  GEN="$(find "$BUILD/tools/artwork" -type f -name vornclamp-artwork -perm -u+x | head -n 1)"
fi
if [ ! -x "$GEN" ]; then
  echo "no artwork generator found" >&2
  exit 1
fi

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
"$GEN" "$TMP/images"

status=0
names="$( (cd "$ROOT/resources" && ls -1 -- *.png; cd "$TMP/images" && ls -1 -- *.png) | sort -u)"
for name in $names; do
  if [ ! -f "$ROOT/resources/$name" ]; then
    echo "not committed: resources/$name"; status=1
  elif [ ! -f "$TMP/images/$name" ]; then
    echo "not drawn by the generator: resources/$name"; status=1
  elif ! cmp -s "$ROOT/resources/$name" "$TMP/images/$name"; then
    echo "differs from the generator's output: resources/$name"; status=1
  fi
done
if [ "$status" -eq 0 ]; then
  echo "all $(echo "$names" | wc -l) images reproduce byte for byte"
fi
exit "$status"
