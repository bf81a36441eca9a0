#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn
{

// The stereo-link chip at the right end of the preset bar: two interlocking
// rings, the label and the OFF / ON segments, bound to "stereoLink". A click
// on a segment selects it, anywhere else toggles; each change is one
// complete gesture. The tooltip explains the current state.
class LinkChip : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    LinkChip (juce::RangedAudioParameter& parameter, juce::String onTooltipText, juce::String offTooltipText);
    ~LinkChip() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Chip width for a chip height.
    static int widthFor (int height);

    juce::ParameterAttachment attachment;
    juce::String onTooltip;
    juce::String offTooltip;
    bool on = false;
    bool hovered = false;

private:
    void parameterChanged (float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkChip)
};

} // namespace vorn
