#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing:
# the Debian 12 packages and the JUCE 8.0.6 sources (Debian's trixie source
# package, unpacked with its patches into third_party/, which git ignores),
# with every hunk of the project's own fixes in place.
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
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# On a fresh machine an automatic update often holds the package manager's
# lock for a while after boot: apt waits for it instead of failing.
APT_WAIT=(-o DPkg::Lock::Timeout=600)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get "${APT_WAIT[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

PATCH_DIR="$ROOT/patches/juce"
JUCE_SRC="$ROOT/third_party/.juce-src"

# Whether the tree holds every hunk of every fix, told by its content
# (cmake/JucePatches.cmake, the check configuring makes); it says what is
# wrong when it fails.
fixes_in_place() {
  cmake -DJUCE_DIR="$JUCE_DIR" -DPATCH_DIR="$PATCH_DIR" -P "$ROOT/cmake/JucePatches.cmake" 2>&1
}

# The source package, kept in third_party/.juce-src so that unpacking the
# tree again needs no network; it is fetched only when it is not there.
download_juce_source() {
  echo "setup: fetching Debian's juce $JUCE_VERSION source package"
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
  rm -rf "$JUCE_SRC"
  mkdir -p "$JUCE_SRC"
  ( cd "$JUCE_SRC" && apt-get "${APT_OPTS[@]}" source --download-only -qq "juce=$JUCE_VERSION" )
}

# Replaces the tree with the source package's, unpacked beside the package
# (so dpkg-source copies nothing next to the tree) and then moved in place.
unpack_juce() {
  local dsc="$JUCE_SRC/juce_$JUCE_VERSION.dsc" listed complete=""
  if [ -f "$dsc" ]; then
    complete=1
    for listed in $(awk '/^Files:/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed { print $3 }' "$dsc"); do
      [ -f "$JUCE_SRC/$listed" ] || complete=""
    done
  fi
  [ -n "$complete" ] || download_juce_source
  rm -rf "$JUCE_SRC/juce"
  dpkg-source -x "$dsc" "$JUCE_SRC/juce" >/dev/null
  echo "$JUCE_VERSION" > "$JUCE_SRC/juce/.vornclamp-juce-version"
  rm -rf "$JUCE_DIR"
  mv "$JUCE_SRC/juce" "$JUCE_DIR"
  # Left there by earlier setups, which unpacked straight into third_party/.
  rm -f "$ROOT"/third_party/juce_*.orig.tar.*
  echo "setup: JUCE $JUCE_VERSION unpacked into $JUCE_DIR"
}

# Applies every fix, in order, to a tree just unpacked: each exactly as
# written (fuzz 0), and with -f patch asks nothing.
apply_fixes() {
  local patch
  for patch in "$PATCH_DIR"/*.patch; do
    [ -f "$patch" ] || continue
    echo "setup: applying $(basename "$patch")"
    if ! patch -s -p1 -f --fuzz=0 --no-backup-if-mismatch -d "$JUCE_DIR" -i "$patch"; then
      echo "setup: $(basename "$patch") does not apply to JUCE $JUCE_VERSION as unpacked" >&2
      exit 1
    fi
  done
}

if [ ! -f "$JUCE_DIR/CMakeLists.txt" ] || [ ! -f "$JUCE_DIR/.vornclamp-juce-version" ] \
   || [ "$(cat "$JUCE_DIR/.vornclamp-juce-version")" != "$JUCE_VERSION" ]; then
  unpack_juce
  apply_fixes
elif ! fixes_in_place >/dev/null; then
  echo "setup: $JUCE_DIR does not hold every fix as patches/juce has it; unpacking it again"
  unpack_juce
  apply_fixes
fi
if ! report="$(fixes_in_place)"; then
  echo "setup: the fixes are not all in place after applying them:" >&2
  echo "$report" >&2
  exit 1
fi
