#include "editor/UnitPanel.h"

#include "engine/PluginProcessor.h"

namespace
{
float rawOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* raw = tree.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return 0.0f;
}

// Sets a parameter to a value in its own units inside one change gesture,
// unless it already holds that value.
void writeIfDifferent (juce::RangedAudioParameter* param, float value)
{
    if (param == nullptr)
        return;
    const float target = param->convertTo0to1 (value);
    if (std::abs (target - param->getValue()) < 1.0e-6f)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (target);
    param->endChangeGesture();
}

juce::String choiceName (juce::AudioProcessorValueTreeState& tree, const char* name, int unit, int index)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (VornClampAudioProcessor::pid (name, unit))))
        return choice->choices[index];
    return {};
}
} // namespace

namespace UnitPanel
{
juce::String readoutPrefix (int unit)
{
    return unit == 0 ? "L " : "R ";
}

int detectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit)
{
    return juce::roundToInt (rawOf (tree, VornClampAudioProcessor::pid ("detector", unit)))
           + (rawOf (tree, "link") > 0.5f ? 4 : 0);
}

void setDetectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    writeIfDifferent (tree.getParameter (VornClampAudioProcessor::pid ("detector", unit)), (float) (index % 4));
    writeIfDifferent (tree.getParameter ("link"), index > 3 ? 1.0f : 0.0f);
}

juce::String ratioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    return readoutPrefix (unit) + choiceName (tree, "ratio", unit, index);
}

juce::String detectorReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    const bool linked = index > 3;
    const auto c = index % 4 == 0 ? juce::String() : choiceName (tree, "detector", unit, index % 4);
    juce::String part;
    if (c.isEmpty())
        part = linked ? "Link" : "Norm";
    else
        part = linked ? "Link + " + c : c;
    return readoutPrefix (unit) + "DETECTOR: " + part;
}

juce::String audioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    return readoutPrefix (unit) + "AUDIO: " + choiceName (tree, "audio", unit, index);
}
} // namespace UnitPanel
