#include "engine/KnobLaws.h"
#include "readers/NumberText.h"
#include "engine/PluginProcessor.h"

#include <limits>

namespace
{
const juce::String twoSpacesOpen ("  (");

juce::String inputText (float v)  { return juce::String (v, 1) + twoSpacesOpen + dbText (inputKnobToDb (v)) + ")"; }
juce::String outputText (float v) { return juce::String (v, 1) + twoSpacesOpen + dbText (outputKnobToDb (v)) + ")"; }

juce::String attackText (float v)
{
    auto text = juce::String (v, 1) + twoSpacesOpen;
    if (v < 0.0f)
        return text + "50 us)";
    if (v > 10.0f)
        return text + "30.0" + " ms)";

    const float t = attackKnobToSeconds (v);
    if (t < 0.001f)
        return text + juce::String (juce::roundToInt (t * 1000000.0f)) + " us)";
    return text + juce::String (t * 1000.0f, 1) + " ms)";
}

juce::String releaseText (float v)
{
    return juce::String (v, 1) + twoSpacesOpen + juce::String (releaseKnobToSeconds (v, false), 2) + " s)";
}

constexpr float knobMinimum = 0.0f, knobMaximum = 10.0f;

// A typed knob value: the number it starts with ("5.0  (0.0 dB)" is 5), when
// that is a finite number on the knob's scale. Anything else reads as no
// value (not a number), which the host is told it cannot set.
float knobValueFromText (const juce::String& text)
{
    const auto v = vorn::readLeadingNumber (text);

    if (! v || *v < knobMinimum || *v > knobMaximum)
        return std::numeric_limits<float>::quiet_NaN();

    return (float) *v;
}

// A key whose typed setting is one of its own texts and nothing else; any
// other text reads as no value (not a number), which the host is told it
// cannot set, rather than as the first setting.
class KeyParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    float getValueForText (const juce::String& text) const override
    {
        const int index = choices.indexOf (text);
        return index >= 0 ? convertTo0to1 ((float) index) : std::numeric_limits<float>::quiet_NaN();
    }
};
} // namespace

const char* const VornClampAudioProcessor::unitParams[VornClampAudioProcessor::numUnitParams] = {
    "input", "attack", "release", "output", "ratio", "detector", "audio", "bypass", "power", "british"
};

juce::String VornClampAudioProcessor::pid (const char* name, int unit)
{
    return juce::String (name) + "_" + juce::String (unit + 1);
}

juce::AudioProcessorValueTreeState::ParameterLayout VornClampAudioProcessor::createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (int unit = 0; unit < 2; ++unit)
    {
        const juce::String suffix = unit == 0 ? " L" : " R";

        auto addKnob = [&] (const char* name, const char* word, float defaultValue, juce::String (*text) (float))
        {
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction ([text] (float value, int) { return text (value); })
                                  .withValueFromStringFunction (knobValueFromText);
            params.push_back (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { pid (name, unit), 1 }, juce::String (word) + suffix,
                juce::NormalisableRange<float> (knobMinimum, knobMaximum, 0.01f, 1.0f, false), defaultValue, attributes));
        };
        auto addChoice = [&] (const char* name, const char* word, juce::StringArray choices, int defaultIndex)
        {
            params.push_back (std::make_unique<KeyParameter> (
                juce::ParameterID { pid (name, unit), 1 }, juce::String (word) + suffix, choices, defaultIndex));
        };
        auto addBool = [&] (const char* name, const char* word, bool defaultValue)
        {
            params.push_back (std::make_unique<juce::AudioParameterBool> (
                juce::ParameterID { pid (name, unit), 1 }, juce::String (word) + suffix, defaultValue));
        };

        addKnob ("input", "Input", 5.0f, inputText);
        addKnob ("attack", "Attack", 5.0f, attackText);
        addKnob ("release", "Release", 5.0f, releaseText);
        addKnob ("output", "Output", 5.0f, outputText);
        addChoice ("ratio", "Ratio", { "1:1", "2:1", "3:1", "4:1", "6:1", "10:1 Opto", "20:1", "Nuke" }, Ratio::ratio6to1);
        addChoice ("detector", "Detector", { "Normal", "HP", "6K Band", "HP + 6K Band" }, 0);
        addChoice ("audio", "Audio", { "Clean", "HP", "Dist 2", "Dist 2 + HP", "Dist 3", "Dist 3 + HP" }, 0);
        addBool ("bypass", "Bypass", false);
        addBool ("power", "Power", true);
        addBool ("british", "British Mode", false);
    }

    auto boolWithTexts = [] (const char* onText, const char* offText)
    {
        return juce::AudioParameterBoolAttributes().withStringFromValueFunction (
            [onText, offText] (bool value, int) { return juce::String (value ? onText : offText); });
    };

    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "link", 1 }, "Detector Link", true));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "imageLink", 1 }, "Stereo Image Link", true));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "scExternal", 1 }, "Side-Chain External", false,
                                                                  boolWithTexts ("External", "Internal")));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "stereoLink", 1 }, "Stereo Link", true,
                                                                  boolWithTexts ("Linked", "Independent")));

    return { params.begin(), params.end() };
}
