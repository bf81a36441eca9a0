#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's on/off controls. Each is a toggle button that flips on click and
// is tied to a bool parameter by a button attachment; they differ only in how
// they draw.

// A latching push key drawn from one face image; it sinks while latched and
// while pressed.
class LatchKey : public juce::ToggleButton
{
public:
    explicit LatchKey (const juce::Image& face);
    ~LatchKey() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Image* image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatchKey)
};

// A rocker switch that shows one of two images, centred at their own size.
class ImageToggle : public juce::ToggleButton
{
public:
    ImageToggle (const juce::Image& on, const juce::Image& off);
    ~ImageToggle() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const juce::Image* onImage;
    const juce::Image* offImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggle)
};

// An invisible hot spot over a legend printed on the faceplate: it only
// lightens faintly under the mouse and never shows its own state (a lamp on
// the faceplate does).
class LegendToggle : public juce::ToggleButton
{
public:
    LegendToggle();
    ~LegendToggle() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegendToggle)
};
