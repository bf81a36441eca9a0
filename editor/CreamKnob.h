#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/WindowSizedImages.h"

// A rotary knob drawn from four stacked 251 x 251 images: shadow, the
// numbered skirt (which turns 30 degrees clockwise per unit of value), light
// and cap. Only a disc of radius 108 px round the centre takes the mouse, and
// a drag with Shift held moves the value at 0.15 of the normal rate without
// ever making it jump.
class CreamKnob : public juce::Slider
{
public:
    // layers points at four consecutive images (shadow, skirt, light, cap)
    // that outlive the knob; windowLayers, when given, holds them shrunk to
    // the window's scale, and the knob draws those wherever they fit.
    explicit CreamKnob (const juce::Image* layers, const WindowSizedImages* windowLayers = nullptr);
    ~CreamKnob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    static constexpr float hitRadius = 108.0f;
    static constexpr float degreesPerUnit = 30.0f;
    static constexpr float fineDragFactor = 0.15f;
    static constexpr int dragPixelsForFullRange = 240;

private:
    const juce::Image* images;
    const WindowSizedImages* windowImages;
    juce::Point<float> lastMousePos;
    juce::Point<float> virtualMousePos;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreamKnob)
};
