#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing:
# the Debian 12 packages and the JUCE 8.0.6 sources (Debian's trixie source
# package, unpacked with its patches into third_party/, which git ignores).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JUCE_VERSION="8.0.6+ds-2"
JUCE_DIR="$ROOT/third_party/juce"

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config dpkg-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libpng-dev libjpeg-dev zlib1g-dev
  patch
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick
  fonts-dejavu-core
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The project's own fixes to the framework, in order: each patch file names
# the file and the marker line it adds, so a patch already in place is skipped.
apply_juce_patches() {
  local patch file marker
  for patch in "$ROOT"/patches/juce/*.patch; do
    [ -f "$patch" ] || continue
    read -r _ file marker < <(grep -m1 '^Marker: ' "$patch")
    if grep -qF -- "$marker" "$JUCE_DIR/$file" 2>/dev/null; then
      continue
    fi
    echo "setup: applying $(basename "$patch")"
    patch -s -p1 --forward -d "$JUCE_DIR" < "$patch"
  done
}

if [ -f "$JUCE_DIR/CMakeLists.txt" ] && [ -f "$JUCE_DIR/.vornclamp-juce-version" ] \
   && [ "$(cat "$JUCE_DIR/.vornclamp-juce-version")" = "$JUCE_VERSION" ]; then
  apply_juce_patches
  exit 0
fi

# A private apt configuration: its own lists folder and a sources list with
# one deb-src line, so the system's own sources stay as they are.
APT_DIR="$ROOT/third_party/.apt"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/archives/partial"
MIRROR="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
MIRROR="${MIRROR:-http://deb.debian.org/debian}"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR trixie main" > "$APT_DIR/sources.list"
APT_OPTS=(
  -o "Dir::Etc::sourcelist=$APT_DIR/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache::Archives=$APT_DIR/archives"
  -o "APT::Get::List-Cleanup=0"
)
apt-get "${APT_OPTS[@]}" update -qq
WORK="$ROOT/third_party/.juce-src"
rm -rf "$WORK"
mkdir -p "$WORK"
( cd "$WORK" && apt-get "${APT_OPTS[@]}" source --download-only -qq "juce=$JUCE_VERSION" )
DSC="$(ls "$WORK"/juce_*.dsc | head -n1)"
rm -rf "$JUCE_DIR"
dpkg-source -x "$DSC" "$JUCE_DIR" >/dev/null
echo "$JUCE_VERSION" > "$JUCE_DIR/.vornclamp-juce-version"
rm -rf "$WORK"
echo "setup: JUCE $JUCE_VERSION unpacked into $JUCE_DIR"
apply_juce_patches
