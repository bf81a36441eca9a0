#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The printed front of the two compressor units: the top unit's panel at
    y 0 to 257 and the bottom unit's at y 262 to 519 of a 2800 x 520 opaque
    component, with a 4 px strip of the light fill colour between them.
    It is the parent of the unit controls, lamp layers and the readout, whose
    positions are given in its design pixels; the editor scales it as a whole
    with a component transform, so it always paints at 1:1. */
class Faceplate : public juce::Component
{
public:
    Faceplate();
    ~Faceplate() override;

    void paint (juce::Graphics& g) override;

    /** The light grey-white shown between the two panels. */
    static constexpr juce::uint32 fillColour = 0xfff6f6f4;
    static constexpr int width = 2800;
    static constexpr int height = 520;
    static constexpr int bottomPanelY = 262;

    juce::Image topImage;    // panel.png
    juce::Image bottomImage; // panel_bottom.png

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Faceplate)
};
