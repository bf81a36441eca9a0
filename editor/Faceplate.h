#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The printed front of the two compressor units: the top unit's panel at
    y 0 to 257 and the bottom unit's at y 262 to 519 of a 2800 x 520 opaque
    component, with a 4 px strip of the light fill colour between them.
    It is the parent of the unit controls, lamp layers and the readout, whose
    positions are given in its design pixels; the editor scales it as a whole
    with a component transform (placeInWindow).

    Below half size the panels are not drawn through that transform: the
    framework's renderer takes four source pixels per window pixel, which
    there skips panel pixels and breaks up the fine print. placeInWindow
    instead resamples the faceplate once for the window's pixel grid,
    averaging every panel pixel, and paint draws that copy pixel for pixel. */
class Faceplate : public juce::Component
{
public:
    Faceplate();
    ~Faceplate() override;

    void paint (juce::Graphics& g) override;

    /** Shows the faceplate scaled by `scale`, its top edge `top` window pixels
        down: sets the component transform and drops a copy made for another
        placement. */
    void placeInWindow (float scale, float top);

    /** Below half size, makes the copy resampled for the current placement
        (on the message thread, once per window size). */
    void resampleForWindow();

    /** The light grey-white shown between the two panels. */
    static constexpr juce::uint32 fillColour = 0xfff6f6f4;
    static constexpr int width = 2800;
    static constexpr int height = 520;
    static constexpr int bottomPanelY = 262;

    juce::Image topImage;    // panel.png
    juce::Image bottomImage; // panel_bottom.png

    /** Below half size: the faceplate as the window shows it, one window
        pixel per pixel, its first row at window row windowRow; else empty. */
    juce::Image windowImage;

private:
    // The fill and both panels at 1:1.
    void paintPanels (juce::Graphics& g) const;

    float windowScale = 1.0f, windowTop = 0.0f;
    int windowRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Faceplate)
};
