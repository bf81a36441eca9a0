#include "engine/PluginProcessor.h"
#include "presets/XmlNesting.h"

#include <cmath>

// The host state: the parameter tree (all 24 values plus the root properties
// "presetName", "presetIsUser" and "uiScale") as XML in the framework's binary
// wrapper. Restoring runs with the channel gang held off, so nothing restored
// is copied from one unit to the other.

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Holds the gang off for one scope: every way out resumes it.
class GangHold
{
public:
    explicit GangHold (vorn::ChannelGang& g) : gang (g) { gang.suspend(); }
    ~GangHold() { gang.resume(); }

private:
    vorn::ChannelGang& gang;
    JUCE_DECLARE_NON_COPYABLE (GangHold)
};

// "nan" reads as a number but belongs to no parameter range; an entry holding
// it is treated as carrying no value (the framework then uses the default).
void dropNanValues (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute (valueProperty.toString())
            && std::isnan (child->getDoubleAttribute (valueProperty.toString())))
            child->removeAttribute (valueProperty);
}

// The framework's reader recurses per XML level; a chunk nested absurdly
// deep is refused before it gets there. This scans at least every byte the
// reader would look at.
bool nestingIsSafe (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, sizeInBytes - 8);
    return vorn::xmlNestingWithin (text, vorn::maxXmlNesting);
}
} // namespace

void VornClampAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VornClampAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const GangHold hold (*gang);

    if (! nestingIsSafe (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    const bool hasStereoLink = xml->getChildByAttribute (idProperty.toString(), "stereoLink") != nullptr;

    dropNanValues (*xml);
    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto child = apvts.state.getChildWithProperty (idProperty, ranged->getParameterID());
        if (! child.isValid() || ! child.hasProperty (valueProperty))
            continue;

        const float v = ranged->convertTo0to1 ((float) (double) child.getProperty (valueProperty));
        if (std::abs (ranged->getValue() - v) > 1.0e-6f)
            ranged->setValueNotifyingHost (v);
    }

    // States written before stereo link existed let it follow the image link.
    if (! hasStereoLink)
        if (auto* stereoLink = apvts.getParameter ("stereoLink"))
            stereoLink->setValueNotifyingHost (imageLinkRaw->load() > 0.5f ? 1.0f : 0.0f);

    presets.refresh();

    const auto& root = apvts.state;
    const juce::Identifier presetNameId ("presetName");
    const auto name = root.hasProperty (presetNameId)
                          ? root.getProperty (presetNameId).toString()
                          : (presets.factory.empty() ? juce::String() : presets.factory.front().name);
    const bool isUser = root.getProperty ("presetIsUser", false);

    presets.currentIndex = 0;
    for (size_t i = 0; i < presets.entries.size(); ++i)
    {
        if (presets.entries[i].name == name && presets.entries[i].isFactory != isUser)
        {
            presets.currentIndex = (int) i;
            break;
        }
    }

    presets.takeSnapshot();
}
