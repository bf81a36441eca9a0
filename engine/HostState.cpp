#include "readers/NumberText.h"
#include "engine/PluginProcessor.h"
#include "readers/UntrustedXml.h"

#include <cmath>
#include <vector>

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

constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!", the framework's binary XML wrapper

// The XML of a state chunk, taken from the wrapper as the framework's own
// reader takes it, but only when the text passes the checks for XML from
// outside: a chunk that was cut, damaged or built to harm gives nothing.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != chunkMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    return vorn::parseUntrustedXml (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
}

// True when the window scale or an entry's value is a number no state of
// ours holds (longer than any we write, or beyond a double): such a chunk
// was damaged or built to harm, and none of it is used.
bool holdsNumberBeyondBounds (const juce::XmlElement& root)
{
    if (vorn::exceedsNumberBounds (root.getStringAttribute ("uiScale")))
        return true;

    for (auto* entry : root.getChildIterator())
        if (vorn::exceedsNumberBounds (entry->getStringAttribute (valueProperty.toString())))
            return true;

    return false;
}

// A number read from a chunk, kept as the text it came as when that is the
// text this plug-in writes for it, so that a state restored and saved again
// is the same text; any other spelling (a decimal comma, a leading '+', extra
// digits) is kept as the number, and written as this plug-in writes it.
juce::var numberProperty (const juce::String& text, double number)
{
    if (juce::var (number).toString() == text)
        return text;

    return number;
}

// The value a restored entry gives a parameter: its own text when that is a
// value the parameter can hold, the nearest value it can hold for a number
// outside its range or between its steps, and the parameter's default when
// there is no entry or no finite number in it (as the framework's own
// restore has always given a missing value).
juce::var restoredValue (const juce::RangedAudioParameter& parameter, const juce::XmlElement* entry)
{
    if (entry != nullptr && entry->hasAttribute (valueProperty.toString()))
    {
        const auto text = entry->getStringAttribute (valueProperty.toString());

        if (const auto number = vorn::readWholeNumber (text))
        {
            const float legal = parameter.convertFrom0to1 (parameter.convertTo0to1 ((float) *number));

            if (std::abs ((double) legal - *number) <= 1.0e-6)
                return numberProperty (text, *number);

            return legal;
        }
    }

    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// The tree a restore installs: the known root properties, when they hold
// what their owners write, and one entry with a legal value per parameter,
// in the chunk's order, then any the chunk lacks. Nothing else of the chunk
// survives, so whatever it held, the next save holds only this.
juce::ValueTree legalState (const juce::XmlElement& root,
                            const juce::Identifier& stateType,
                            const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::ValueTree state (stateType);

    // In the chunk's order, so that a state restored and saved again is the
    // same text.
    for (int i = 0; i < root.getNumAttributes(); ++i)
    {
        const auto name = root.getAttributeName (i);
        const auto text = root.getAttributeValue (i);

        if (name == "presetName")
            state.setProperty (name, text, nullptr);
        else if (name == "presetIsUser")
            state.setProperty (name, root.getBoolAttribute (name), nullptr);
        else if (name == "uiScale")
            if (const auto number = vorn::readWholeNumber (text))
                state.setProperty (name, numberProperty (text, *number), nullptr); // the editor limits it to its range
    }

    std::vector<juce::RangedAudioParameter*> ranged;
    for (auto* p : parameters)
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged.push_back (r);

    std::vector<bool> written (ranged.size(), false);

    const auto addEntry = [&] (size_t index, const juce::XmlElement* entry)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty (idProperty, ranged[index]->getParameterID(), nullptr);
        child.setProperty (valueProperty, restoredValue (*ranged[index], entry), nullptr);
        state.appendChild (child, nullptr);
        written[index] = true;
    };

    for (auto* entry : root.getChildIterator())
    {
        const auto id = entry->getStringAttribute (idProperty.toString());

        for (size_t i = 0; i < ranged.size(); ++i)
            if (! written[i] && ranged[i]->getParameterID() == id)
                addEntry (i, entry);
    }

    for (size_t i = 0; i < ranged.size(); ++i)
        if (! written[i])
            addEntry (i, nullptr);

    return state;
}
} // namespace

void VornClampAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (! messageThreadIsHeld())
        return;

    const auto state = apvts.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VornClampAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VornClampAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (! messageThreadIsHeld())
        return false;

    const GangHold hold (*gang);

    // A negative size reads as a huge one.
    if ((size_t) sizeInBytes > maxStateBytes)
        return false;

    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return false;

    // A preset name longer than any preset can have was not saved by this
    // plug-in: the chunk is damaged or built to harm, and none of it is used.
    if (xml->getStringAttribute ("presetName").length() > vorn::PresetManager::maxPresetNameLength)
        return false;

    if (holdsNumberBeyondBounds (*xml))
        return false;

    const bool hasStereoLink = xml->getChildByAttribute (idProperty.toString(), "stereoLink") != nullptr;

    apvts.replaceState (legalState (*xml, apvts.state.getType(), getParameters()));

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto child = apvts.state.getChildWithProperty (idProperty, ranged->getParameterID());
        if (! child.isValid() || ! child.hasProperty (valueProperty))
            continue;

        const auto number = vorn::readWholeNumber (child.getProperty (valueProperty).toString());
        if (! number)
            continue;

        const float v = ranged->convertTo0to1 ((float) *number);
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
    return true;
}
