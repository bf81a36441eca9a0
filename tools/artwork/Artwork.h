#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace artwork
{
/** The TrueType faces the artwork is printed with, loaded from font files so
    that the result does not depend on the machine's font configuration. */
struct Fonts
{
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr boldItalic;
    juce::Typeface::Ptr condensedBold;

    /** Loads DejaVuSans-Bold.ttf, DejaVuSans-BoldOblique.ttf and
        DejaVuSansCondensed-Bold.ttf from the folder. */
    bool load (const juce::File& folder);
};

/** One image of the resource set: its file name, pixels and PNG colour type. */
struct Artwork
{
    juce::String fileName;
    juce::Image image;
    bool withAlpha = true;
};

/** Draws all 20 images, in file-name order. */
std::vector<Artwork> drawAll (const Fonts& fonts);

/** The state shown by a composed picture of the faceplate. */
struct ComposeState
{
    float knobs[2][4] { { 6.2f, 3.0f, 5.5f, 5.8f }, { 4.4f, 2.0f, 7.0f, 6.5f } };
    float gainReduction[2] { 7.2f, 3.4f };
    int ratio[2] { 4, 5 };
    bool power[2] { true, true };
};

/** Lays the images out the way the editor does: both unit panels on a
    2800 x 520 faceplate, lit lamps, knobs, keys and rockers at their
    places, drawn through the given graphics context (which may scale). */
void composeFaceplate (juce::Graphics& g, const std::vector<Artwork>& images, const ComposeState& state);
} // namespace artwork
