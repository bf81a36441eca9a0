#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Shrinks an image onto a coarser pixel grid by averaging: every pixel of
    the result is the mean of all the source pixels its footprint covers, each
    weighted by the share of the footprint it fills. Fine print therefore
    stays whole at any size, where sampling a few source pixels per result
    pixel would skip some of them.

    Source pixel (x, y) spans [x, x + 1) x [y, y + 1); on the grid it lands at
    (x * scale + offset.x, y * scale + offset.y). The result covers the grid
    cells [0, width) x [0, height) as premultiplied ARGB. A cell on the
    source's edge, which the source covers only in part, holds the mean of
    the part it covers (a neighbour drawn over it with the framework's edge
    coverage then blends as the full-size picture would); a cell the source
    does not reach is transparent. Meant for 0 < scale <= 1; the source is
    RGB or ARGB. */
juce::Image areaAverage (const juce::Image& source, float scale, juce::Point<float> offset, int width, int height);

/** The rows of a source for areaAverage that need not be one image (the
    faceplate's two panels and the strip between them): `height` rows of
    `width` pixels, each `pixelStride` bytes laid out as the framework's RGB
    or ARGB pixels, row y at rowAt (y). */
struct PixelRows
{
    bool hasAlpha = false;
    int width = 0, height = 0, pixelStride = 3;
    std::function<const juce::uint8* (int y)> rowAt;
};

juce::Image areaAverage (const PixelRows& source, float scale, juce::Point<float> offset, int width, int height);
