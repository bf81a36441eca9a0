#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
/** Encodes an image as an 8-bit, non-interlaced PNG holding only the IHDR,
    IDAT and IEND chunks: colour type RGB when withAlpha is false (the image
    must then be opaque), RGBA otherwise. Pixels are stored unpremultiplied.
    Returns an empty block on failure. */
juce::MemoryBlock encodePng (const juce::Image& image, bool withAlpha);

/** Writes the encoded image to a file, replacing it. Returns false on failure. */
bool writePng (const juce::Image& image, bool withAlpha, const juce::File& file);
} // namespace artwork
