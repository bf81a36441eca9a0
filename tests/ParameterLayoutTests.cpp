#include "engine/KnobLaws.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
const int knobSteps = juce::AudioProcessor::getDefaultNumParameterSteps();

struct ParamRow
{
    const char* id;
    const char* name;
    float defaultPlain;
    int numSteps; // the framework's default for the continuous knobs
};

// Creation order, IDs, names and defaults of the whole parameter set.
const ParamRow layoutTable[] = {
    { "input_1", "Input L", 5.0f, knobSteps },      { "attack_1", "Attack L", 5.0f, knobSteps },
    { "release_1", "Release L", 5.0f, knobSteps },  { "output_1", "Output L", 5.0f, knobSteps },
    { "ratio_1", "Ratio L", 4.0f, 8 },         { "detector_1", "Detector L", 0.0f, 4 },
    { "audio_1", "Audio L", 0.0f, 6 },         { "bypass_1", "Bypass L", 0.0f, 2 },
    { "power_1", "Power L", 1.0f, 2 },         { "british_1", "British Mode L", 0.0f, 2 },
    { "input_2", "Input R", 5.0f, knobSteps },      { "attack_2", "Attack R", 5.0f, knobSteps },
    { "release_2", "Release R", 5.0f, knobSteps },  { "output_2", "Output R", 5.0f, knobSteps },
    { "ratio_2", "Ratio R", 4.0f, 8 },         { "detector_2", "Detector R", 0.0f, 4 },
    { "audio_2", "Audio R", 0.0f, 6 },         { "bypass_2", "Bypass R", 0.0f, 2 },
    { "power_2", "Power R", 1.0f, 2 },         { "british_2", "British Mode R", 0.0f, 2 },
    { "link", "Detector Link", 1.0f, 2 },      { "imageLink", "Stereo Image Link", 1.0f, 2 },
    { "scExternal", "Side-Chain External", 0.0f, 2 }, { "stereoLink", "Stereo Link", 1.0f, 2 },
};

juce::RangedAudioParameter& param (VornClampAudioProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

juce::String textAt (VornClampAudioProcessor& p, const juce::String& id, float plain)
{
    auto& r = param (p, id);
    return r.getText (r.convertTo0to1 (plain), 1024);
}
} // namespace

TEST (ParameterLayout, HasTwentyFourParametersInTableOrder)
{
    VornClampAudioProcessor p;
    const auto& params = p.getParameters();

    ASSERT_EQ (params.size(), 24);
    for (int i = 0; i < 24; ++i)
    {
        const auto& row = layoutTable[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id) << i;
        EXPECT_EQ (ranged->getVersionHint(), 1) << row.id;
        EXPECT_EQ (ranged->getName (64), row.name) << row.id;
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultPlain) << row.id;
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), row.defaultPlain) << row.id;
        EXPECT_EQ (ranged->getNumSteps(), row.numSteps) << row.id;
    }
}

TEST (ParameterLayout, KnobRangeAndChoiceTexts)
{
    VornClampAudioProcessor p;
    auto* input = dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter ("input_2"));
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->range.start, 0.0f);
    EXPECT_EQ (input->range.end, 10.0f);
    EXPECT_EQ (input->range.interval, 0.01f);
    EXPECT_EQ (input->range.skew, 1.0f);

    auto* ratio = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("ratio_1"));
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->choices, juce::StringArray ({ "1:1", "2:1", "3:1", "4:1", "6:1", "10:1 Opto", "20:1", "Nuke" }));
    EXPECT_EQ (ratio->getIndex(), VornClampAudioProcessor::ratio6to1);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("detector_2"))->choices,
               juce::StringArray ({ "Normal", "HP", "6K Band", "HP + 6K Band" }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("audio_1"))->choices,
               juce::StringArray ({ "Clean", "HP", "Dist 2", "Dist 2 + HP", "Dist 3", "Dist 3 + HP" }));
}

TEST (ParameterLayout, PidFormsUnitIds)
{
    EXPECT_EQ (VornClampAudioProcessor::pid ("power", 1), "power_2");
    EXPECT_EQ (VornClampAudioProcessor::pid ("input", 0), "input_1");
    EXPECT_STREQ (VornClampAudioProcessor::unitParams[0], "input");
    EXPECT_STREQ (VornClampAudioProcessor::unitParams[9], "british");
}

TEST (ParameterLayout, ValueTexts)
{
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        { "input_1", 5.0f, "5.0  (0.0 dB)" },     { "input_1", 0.0f, "0.0  (-inf dB)" },
        { "input_2", 10.0f, "10.0  (30.0 dB)" },  { "input_1", 0.5f, "0.5  (-30.0 dB)" },
        { "input_1", 1.0f, "1.0  (-24.0 dB)" },   { "output_1", 10.0f, "10.0  (20.0 dB)" },
        { "output_2", 1.0f, "1.0  (-16.0 dB)" },  { "output_1", 5.0f, "5.0  (0.0 dB)" },
        { "attack_1", 0.0f, "0.0  (50 us)" },     { "attack_1", 5.0f, "5.0  (1.2 ms)" },
        { "attack_2", 10.0f, "10.0  (30.0 ms)" }, { "attack_1", 4.68f, "4.7  (998 us)" },
        { "attack_1", 4.69f, "4.7  (1.0 ms)" },   { "release_1", 0.0f, "0.0  (0.05 s)" },
        { "release_1", 5.0f, "5.0  (0.42 s)" },   { "release_2", 10.0f, "10.0  (3.50 s)" },
        { "ratio_1", 5.0f, "10:1 Opto" },         { "audio_2", 5.0f, "Dist 3 + HP" },
        { "scExternal", 0.0f, "Internal" },       { "scExternal", 1.0f, "External" },
        { "stereoLink", 1.0f, "Linked" },         { "stereoLink", 0.0f, "Independent" },
    };

    VornClampAudioProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (textAt (p, c.id, c.plain), c.text) << c.id << " at " << c.plain;
}

TEST (ParameterLayout, FloatTextIgnoresMaximumLength)
{
    VornClampAudioProcessor p;
    auto& input = param (p, "input_1");
    EXPECT_EQ (input.getText (input.getValue(), 3), "5.0  (0.0 dB)");
    auto& link = param (p, "stereoLink");
    EXPECT_EQ (link.getText (1.0f, 2), "Linked");
}

TEST (ParameterLayout, ReleaseTextIgnoresOptoAndBritishMode)
{
    VornClampAudioProcessor p;
    param (p, "ratio_1").setValueNotifyingHost (param (p, "ratio_1").convertTo0to1 (5.0f));
    param (p, "british_1").setValueNotifyingHost (1.0f);
    EXPECT_EQ (textAt (p, "release_1", 10.0f), "10.0  (3.50 s)");
}

TEST (KnobLaws, LevelsTimesAndGains)
{
    struct Case { float (*law) (float); float v; float expected; float tolerance; };
    const Case cases[] = {
        { inputKnobToDb, 0.0f, -120.0f, 0.0f },   { inputKnobToDb, 0.001f, -120.0f, 0.0f },
        { inputKnobToDb, 0.002f, -77.979f, 1e-3f }, { inputKnobToDb, 0.5f, -30.0206f, 1e-3f },
        { inputKnobToDb, 1.0f, -24.0f, 1e-5f },   { inputKnobToDb, 5.0f, 0.0f, 0.0f },
        { inputKnobToDb, 10.0f, 30.0f, 1e-5f },   { outputKnobToDb, 0.0f, -120.0f, 0.0f },
        { outputKnobToDb, 1.0f, -16.0f, 1e-5f },  { outputKnobToDb, 0.999f, -16.0087f, 1e-3f },
        { outputKnobToDb, 10.0f, 20.0f, 1e-5f },
        { attackKnobToSeconds, -1.0f, 5.0e-5f, 1e-9f },  { attackKnobToSeconds, 0.0f, 5.0e-5f, 1e-9f },
        { attackKnobToSeconds, 5.0f, 1.2247e-3f, 1e-7f }, { attackKnobToSeconds, 10.0f, 0.03f, 1e-7f },
        { attackKnobToSeconds, 11.0f, 0.03f, 1e-7f },
        { dbToGain, -120.0f, 0.0f, 0.0f },        { dbToGain, -119.0f, 0.0f, 0.0f },
        { dbToGain, -118.9f, 1.1350e-6f, 1e-9f }, { dbToGain, 0.0f, 1.0f, 0.0f },
        { dbToGain, 20.0f, 10.0f, 1e-5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.law (c.v), c.expected, c.tolerance) << "v = " << c.v;

    EXPECT_GT (dbToGain (inputKnobToDb (0.002f)), 0.0f);
    EXPECT_EQ (dbToGain (inputKnobToDb (0.001f)), 0.0f);
}

TEST (KnobLaws, ReleaseTimes)
{
    struct Case { float v; bool opto; float seconds; };
    const Case cases[] = {
        { 0.0f, false, 0.05f }, { 5.0f, false, 0.41833f }, { 10.0f, false, 3.5f }, { -3.0f, false, 0.05f },
        { 0.0f, true, 0.25f },  { 10.0f, true, 6.0f },     { 12.0f, true, 6.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (releaseKnobToSeconds (c.v, c.opto), c.seconds, 1e-4f) << c.v << (c.opto ? " opto" : "");
}

TEST (KnobLaws, DbText)
{
    EXPECT_EQ (dbText (-119.0f), "-inf dB");
    EXPECT_EQ (dbText (-118.96f), "-119.0 dB");
    EXPECT_EQ (dbText (3.26f), "3.3 dB");
}
