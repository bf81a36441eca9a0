#pragma once

#include <juce_graphics/juce_graphics.h>

#if VORNCLAMP_HAS_IMAGES
 #include "BinaryData.h"
 // The bytes and byte count of one embedded image, for loadEmbeddedImage.
 #define VORNCLAMP_EMBEDDED_IMAGE(name) BinaryData::name, BinaryData::name##Size
#else
 #define VORNCLAMP_EMBEDDED_IMAGE(name) nullptr, 0
#endif

// Decodes an embedded image through the image cache; an empty image when the
// build carries no image table.
inline juce::Image loadEmbeddedImage ([[maybe_unused]] const char* data, [[maybe_unused]] int size)
{
#if VORNCLAMP_HAS_IMAGES
    return juce::ImageCache::getFromMemory (data, size);
#else
    return {};
#endif
}
