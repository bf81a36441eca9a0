#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Helpers of the unit panel's stepping keys: the Detector key's combined
// index over the unit's detector choice and the global detector link, and
// the texts the mode readout shows after a key was stepped.
namespace UnitPanel
{
// "L " for the top unit, "R " for the bottom unit.
juce::String readoutPrefix (int unit);

// Detector choice + 4 when the detector link is on, from the raw values.
int detectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit);

// Writes detector := i mod 4, then link := (i > 3), each as one change
// gesture and only when it differs from the current value.
void setDetectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit, int index);

// Readout texts for the new index of a key; choice names come from the
// unit's own choice parameter, looked up by index.
juce::String ratioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index);
juce::String detectorReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index);
juce::String audioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index);
} // namespace UnitPanel
