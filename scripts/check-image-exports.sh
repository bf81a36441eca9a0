#!/usr/bin/env bash
# Checks that a Linux Vornclamp.so exports the embedded image table exactly:
# the two lookup functions, the 20 image data pointers and the two name
# arrays, and no other BinaryData symbol.
#
#   scripts/check-image-exports.sh path/to/Vornclamp.so
set -euo pipefail
SO="${1:?usage: $0 path/to/Vornclamp.so}"

expected="BinaryData::getNamedResource(char const*, int&)
BinaryData::getNamedResourceOriginalFilename(char const*)
BinaryData::key_dark_png
BinaryData::key_png
BinaryData::knob_cap_png
BinaryData::knob_light_png
BinaryData::knob_shadow_png
BinaryData::knob_skirt_png
BinaryData::led_amber_off_png
BinaryData::led_amber_on_png
BinaryData::led_blue_off_png
BinaryData::led_blue_on_png
BinaryData::led_green_off_png
BinaryData::led_green_on_png
BinaryData::led_red_off_png
BinaryData::led_red_on_png
BinaryData::led_yellow_off_png
BinaryData::led_yellow_on_png
BinaryData::namedResourceList
BinaryData::originalFilenames
BinaryData::panel_bottom_png
BinaryData::panel_png
BinaryData::rocker_off_png
BinaryData::rocker_on_png"

actual="$(nm -D --defined-only -C "$SO" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' \
          | { grep '^BinaryData::' || true; } | LC_ALL=C sort)"
expected="$(echo "$expected" | LC_ALL=C sort)"

if [ "$actual" != "$expected" ]; then
  echo "the module's BinaryData exports differ from the image table:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
entries="$(nm -D --defined-only "$SO" | awk '{ print $3 }')"
for entry in GetPluginFactory ModuleEntry ModuleExit; do
  if ! grep -qx "$entry" <<<"$entries"; then
    echo "missing VST3 entry point $entry"
    exit 1
  fi
done
echo "the module exports the 24 names of the image table beside its VST3 entry points"
