#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn
{

// The side-chain chip after the preset bar's title: a status dot, the label
// and the OFF / EXT segments, bound to "scExternal". While external keying is
// on, the dot pulses amber when no key signal arrives and shows green,
// flashing with the key's level, when one does. A 33 ms timer polls the
// side-chain level and activity through the two functions it is given.
class SidechainChip : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
{
public:
    SidechainChip (juce::RangedAudioParameter& parameter, std::function<float()> levelDbFunction,
                   std::function<bool()> activityFunction);
    ~SidechainChip() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Chip width for a chip height.
    static int widthFor (int height);

    static const char* const offTooltipText;
    static const char* const externalTooltipText;

    juce::ParameterAttachment attachment;
    std::function<float()> levelDb;
    std::function<bool()> signalArriving;
    bool on = false;
    bool hovered = false;
    bool signalShown = false;
    float flash = 0.0f;
    double phase = 0.0;

private:
    void timerCallback() override;
    void updateTooltip();

    friend struct SidechainChipTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainChip)
};

} // namespace vorn
