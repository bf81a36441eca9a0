#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A momentary push key that steps a choice through its values with
// wrap-around: a click (or the wheel turned up) steps forward, a right click
// (or the wheel turned down) steps back. Each step is written as one complete
// change gesture, either through the key's own attachment or, when both
// getIndex and setIndex are set, through those callbacks.
class KeyButton : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    KeyButton (juce::RangedAudioParameter& parameter, const juce::Image& face, int numChoices);
    ~KeyButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    void step (int delta);

    std::function<void (int)> onStep;  // told the new index after every step
    std::function<int()> getIndex;     // with setIndex: the owner keeps the index
    std::function<void (int)> setIndex;

    int getCurrentIndex() const noexcept { return index; }
    bool isPressed() const noexcept { return pressed; }

    static constexpr float wheelStepThreshold = 0.12f;

private:
    void parameterChanged (float value);

    juce::ParameterAttachment attachment;
    const juce::Image* image;
    int index = 0;
    int count;
    bool pressed = false;
    float wheelAccum = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyButton)
};
