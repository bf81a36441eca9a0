#include "PresetTestSupport.h"

using namespace presettest;

namespace
{
const char* const unitNames[] = { "input", "attack", "release", "output", "ratio", "detector", "audio", "british" };
} // namespace

TEST (FactoryPresets, ThirtyOnePresetsWithInitFirstAndEighteenValuesEach)
{
    const auto list = vorn::makeFactoryPresets();
    ASSERT_EQ (list.size(), 31u);

    EXPECT_EQ (list[0].name, "Init");
    EXPECT_EQ (list[0].category, "Init");
    EXPECT_TRUE (list[0].values.empty());

    juce::StringArray expectedIds;
    for (int unit = 0; unit < 2; ++unit)
        for (auto* name : unitNames)
            expectedIds.add (VornClampAudioProcessor::pid (name, unit));
    expectedIds.add ("imageLink");
    expectedIds.add ("link");

    for (size_t i = 1; i < list.size(); ++i)
    {
        SCOPED_TRACE (list[i].name.toStdString());
        ASSERT_EQ (list[i].values.size(), 18u);
        for (size_t k = 0; k < 18; ++k)
            EXPECT_EQ (list[i].values[k].first, expectedIds[(int) k]);

        // Both units get the same row.
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ (list[i].values[k].second, list[i].values[k + 8].second);
    }
}

TEST (FactoryPresets, CategoriesComeAsOneRunEachInMenuOrder)
{
    const auto list = vorn::makeFactoryPresets();
    juce::StringArray runs;
    for (const auto& preset : list)
        if (runs.isEmpty() || runs[runs.size() - 1] != preset.category)
            runs.add (preset.category);

    EXPECT_EQ (runs.joinIntoString ("|"), "Init|Drums|Vocals|Bass|Instruments|Mix Bus|Character");
    EXPECT_EQ (list[23].name, "Drum Bus Glue");
    EXPECT_EQ (list[23].category, "Mix Bus");
    EXPECT_EQ (list[30].name, "Pumping Bus");

    int initCount = 0;
    for (const auto& preset : list)
        initCount += preset.category == "Init" ? 1 : 0;
    EXPECT_EQ (initCount, 1);
}

TEST (FactoryPresets, SelectedRowsValueByValue)
{
    struct Case
    {
        int index;
        const char* name;
        const char* category;
        float input, attack, release, output, ratio, detector, audio, british, imageLink, link;
    };

    const Case cases[] = {
        { 1, "Drum Room Nuke", "Drums", 7.0f, 1.5f, 1.0f, 3.2f, 7, 1, 4, 0, 0, 1 },
        { 7, "Drum Bus British", "Drums", 6.0f, 5.0f, 3.0f, 4.5f, 3, 1, 0, 1, 0, 1 },
        { 10, "Vocal Aggressive", "Vocals", 6.8f, 3.0f, 4.0f, 4.0f, 4, 2, 4, 0, 0, 1 },
        { 22, "Mix Bus Warmth", "Mix Bus", 5.2f, 6.0f, 6.0f, 4.9f, 0, 1, 3, 0, 1, 1 },
        { 24, "Master Brickwall", "Mix Bus", 5.4f, 8.0f, 6.0f, 4.8f, 6, 1, 1, 0, 1, 1 },
        { 25, "Warmth Only (1:1)", "Character", 6.0f, 5.0f, 5.0f, 4.5f, 0, 0, 2, 0, 0, 1 },
        { 30, "Pumping Bus", "Character", 6.5f, 2.0f, 1.5f, 4.2f, 4, 1, 0, 0, 1, 1 },
    };

    const auto list = vorn::makeFactoryPresets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& preset = list[(size_t) c.index];
        EXPECT_EQ (preset.name, c.name);
        EXPECT_EQ (preset.category, c.category);

        const float unitValues[] = { c.input, c.attack, c.release, c.output, c.ratio, c.detector, c.audio, c.british };
        for (size_t k = 0; k < 16; ++k)
            EXPECT_EQ (preset.values[k].second, unitValues[k % 8]) << preset.values[k].first;
        EXPECT_EQ (preset.values[16].second, c.imageLink);
        EXPECT_EQ (preset.values[17].second, c.link);
    }
}

class FactoryLoad : public PresetFolderTest {};

TEST_F (FactoryLoad, MasterBrickwallSetsBothUnitsAndLeavesExcludedIdsAlone)
{
    VornClampAudioProcessor p;
    setPlain (p, "imageLink", 0.0f);
    setPlain (p, "power_1", 0.0f);
    setPlain (p, "scExternal", 1.0f);
    setPlain (p, "bypass_2", 1.0f);

    p.presets.load (24);

    for (int unit = 0; unit < 2; ++unit)
    {
        EXPECT_EQ (plain (p, VornClampAudioProcessor::pid ("ratio", unit)), 6.0f);
        EXPECT_EQ (plain (p, VornClampAudioProcessor::pid ("detector", unit)), 1.0f);
        EXPECT_EQ (plain (p, VornClampAudioProcessor::pid ("audio", unit)), 1.0f);
        EXPECT_NEAR (plain (p, VornClampAudioProcessor::pid ("input", unit)), 5.4f, 1e-5f);
        EXPECT_EQ (plain (p, VornClampAudioProcessor::pid ("bypass", unit)), 0.0f);
    }
    EXPECT_EQ (plain (p, "link"), 1.0f);
    EXPECT_EQ (plain (p, "imageLink"), 0.0f); // named by the preset, but never loaded
    EXPECT_EQ (plain (p, "power_1"), 0.0f);
    EXPECT_EQ (plain (p, "scExternal"), 1.0f);
    EXPECT_EQ (p.presets.currentIndex, 24);
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Master Brickwall");
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("presetIsUser"));
}

TEST_F (FactoryLoad, InitResetsEveryCoveredParameterToItsDefault)
{
    VornClampAudioProcessor p;
    p.presets.load (8); // Parallel Crush
    setPlain (p, "bypass_1", 1.0f);
    setPlain (p, "link", 0.0f);

    p.presets.load (0);

    for (auto* covered : p.presets.coveredParameters())
        EXPECT_EQ (covered->getValue(), covered->getDefaultValue()) << covered->getParameterID();
}

TEST_F (FactoryLoad, VocalAggressiveInputIsTheKnobStepNearestSixPointEight)
{
    VornClampAudioProcessor p;
    p.presets.load (10);
    auto& input = param (p, "input_2");
    EXPECT_EQ (input.getValue(), input.convertTo0to1 (6.8f));
    EXPECT_NEAR (plain (p, "input_1"), 6.8f, 1e-5f);
}
