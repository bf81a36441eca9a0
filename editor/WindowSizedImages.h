#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Copies of a few images shrunk for a small window, for widgets that draw
    them turned or at fractional positions under the window's scale. The
    framework's renderer takes four source pixels per window pixel, so below
    half size it skips detail. The copies are area-averaged (see areaAverage)
    once to twice the window's scale, which leaves the renderer a last step to
    exactly half size, where its four pixels are all there are; from half
    size up the originals are drawn and no copies are kept. Copy i shows
    source pixel (x, y) at (x, y) * getCopyScale(). Made on the message thread
    when the window size changes. */
class WindowSizedImages
{
public:
    /** Shrinks `count` consecutive images for a window at `windowScale`, or
        drops the copies from half size up. */
    void makeFor (const juce::Image* originals, int count, float windowScale);

    /** The copies, when they were made for a context with this physical
        pixel scale; otherwise null. */
    const juce::Image* forScale (float contextScale) const;

    float getCopyScale() const noexcept { return 2.0f * scale; }

private:
    std::vector<juce::Image> copies;
    float scale = 1.0f;
};
