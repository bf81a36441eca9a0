#include "GangTestSupport.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using vorn::ChannelGang;
using vorn::ChannelGangTickAccess;

namespace
{
// A processor whose gang has taken its start-up baselines.
struct GangFixture : ::testing::Test
{
    GangFixture() { tick(); }

    void tick() { ChannelGangTickAccess::tick (*processor.gang); }
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float value (const juce::String& id) { return param (id).getValue(); }
    void setPlain (const juce::String& id, float plain)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
    int indexOf (const juce::String& id) { return param (id).getParameterIndex(); }

    VornClampAudioProcessor processor;
    HostChangeRecorder host { processor };
};

juce::String unitId (int param, int unit) { return VornClampAudioProcessor::pid (VornClampAudioProcessor::unitParams[param], unit); }

// Moves a parameter away from its default to a valid plain value.
float otherPlain (int param)
{
    const float table[] = { 7.3f, 2.25f, 9.0f, 1.5f, 7.0f, 3.0f, 5.0f, 1.0f, 0.0f, 1.0f };
    return table[param];
}
} // namespace

TEST_F (GangFixture, LinkedChangeOnEitherUnitIsCopiedAsOneGesture)
{
    for (int i = 0; i < VornClampAudioProcessor::numUnitParams; ++i)
    {
        for (int from = 0; from < 2; ++from)
        {
            const auto source = unitId (i, from), target = unitId (i, 1 - from);
            setPlain (source, from == 0 ? otherPlain (i) : param (source).convertFrom0to1 (param (source).getDefaultValue()));
            host.clear();
            tick();

            EXPECT_EQ (value (target), value (source)) << source;
            EXPECT_EQ (host.begins, juce::Array<int> ({ indexOf (target) })) << source;
            EXPECT_EQ (host.ends, juce::Array<int> ({ indexOf (target) })) << source;

            host.clear();
            tick(); // the gang's own write is not seen as a change
            EXPECT_TRUE (host.changes.isEmpty()) << source;
        }
    }
}

TEST_F (GangFixture, BothUnitsChangedTopUnitWins)
{
    setPlain ("attack_1", 2.0f);
    setPlain ("attack_2", 8.0f);
    tick();
    EXPECT_FLOAT_EQ (param ("attack_2").convertFrom0to1 (value ("attack_2")), 2.0f);
    EXPECT_FLOAT_EQ (param ("attack_1").convertFrom0to1 (value ("attack_1")), 2.0f);
}

TEST_F (GangFixture, UnlinkedEditsStayUntilTheLinkTurnsOn)
{
    setPlain ("stereoLink", 0.0f);
    setPlain ("imageLink", 0.0f);
    tick();

    setPlain ("input_1", 8.0f);
    setPlain ("input_2", 1.0f);
    setPlain ("ratio_2", 0.0f);
    tick();
    EXPECT_FLOAT_EQ (param ("input_2").convertFrom0to1 (value ("input_2")), 1.0f);
    EXPECT_FLOAT_EQ (param ("ratio_2").convertFrom0to1 (value ("ratio_2")), 0.0f);

    setPlain ("stereoLink", 1.0f);
    host.clear();
    tick();
    EXPECT_EQ (value ("input_2"), value ("input_1"));
    EXPECT_EQ (value ("ratio_2"), value ("ratio_1"));
    EXPECT_EQ (value ("imageLink"), 1.0f);
    // Only what differed was written: input, ratio and the mirrored image link.
    EXPECT_EQ (host.begins.size(), 3);
}

TEST_F (GangFixture, StereoLinkAndImageLinkMirrorEachOther)
{
    setPlain ("imageLink", 0.0f);
    tick();
    EXPECT_EQ (value ("stereoLink"), 0.0f);

    setPlain ("stereoLink", 1.0f);
    tick();
    EXPECT_EQ (value ("imageLink"), 1.0f);

    setPlain ("stereoLink", 0.0f);
    tick();
    setPlain ("stereoLink", 1.0f);
    setPlain ("imageLink", 0.0f);
    tick();
    EXPECT_EQ (value ("imageLink"), 1.0f) << "stereo link wins when both changed";
}

TEST_F (GangFixture, ImageLinkTurningOnCopiesTheTopUnitInTheSameTick)
{
    setPlain ("imageLink", 0.0f);
    tick();
    setPlain ("output_2", 9.0f);
    tick();
    ASSERT_NE (value ("output_2"), value ("output_1"));

    setPlain ("imageLink", 1.0f);
    tick();
    EXPECT_EQ (value ("stereoLink"), 1.0f);
    EXPECT_EQ (value ("output_2"), value ("output_1"));
}

TEST_F (GangFixture, SuspensionsNestAndEndInAQuietResync)
{
    processor.gang->suspend();
    processor.gang->suspend();
    setPlain ("input_1", 9.0f);
    tick();
    processor.gang->resume();
    tick();
    EXPECT_NE (value ("input_2"), value ("input_1")) << "still suspended once";

    processor.gang->resume();
    host.clear();
    tick(); // resync: baselines only
    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_NE (value ("input_2"), value ("input_1"));

    setPlain ("release_2", 1.0f);
    tick();
    EXPECT_EQ (value ("release_1"), value ("release_2"));
    EXPECT_NE (value ("input_2"), value ("input_1")) << "loaded values stay as loaded";
}

// A restore ends with its values as the baseline: the host's automation that
// lands before the next tick is a change, copied at that tick.
TEST_F (GangFixture, AChangeBetweenTheLastResumeAndTheNextTickIsCopied)
{
    processor.gang->suspend();
    setPlain ("input_1", 9.0f);
    processor.gang->resume();
    EXPECT_NE (value ("input_2"), value ("input_1")) << "the restored values are not copied";

    setPlain ("input_1", 2.0f);
    tick();
    EXPECT_EQ (value ("input_2"), value ("input_1"));
}

TEST (ChannelGang, FirstTickAfterConstructionCopiesNothing)
{
    VornClampAudioProcessor processor;
    auto& input2 = *processor.apvts.getParameter ("input_2");
    input2.setValueNotifyingHost (0.9f);
    ChannelGangTickAccess::tick (*processor.gang);
    ChannelGangTickAccess::tick (*processor.gang);
    EXPECT_NE (processor.apvts.getParameter ("input_1")->getValue(), input2.getValue());
}

TEST (ChannelGang, ChangesOfOneMillionthOrLessAreIgnored)
{
    juce::AudioParameterBool aBool { juce::ParameterID { "a", 1 }, "A", false };
    juce::AudioParameterBool bBool { juce::ParameterID { "b", 1 }, "B", false };
    juce::RangedAudioParameter& a = aBool;
    juce::RangedAudioParameter& b = bBool;
    a.setValue (0.25f);
    b.setValue (0.25f);
    ChannelGang gang ([] { return true; }, { { &a, &b } });
    ChannelGangTickAccess::tick (gang);
    ChannelGangTickAccess::tick (gang);

    const float below = 0.25f + std::ldexp (1.0f, -20); // 9.5e-7
    const float above = 0.25f + std::ldexp (1.0f, -18); // 3.8e-6, 2.9e-6 beyond "below"
    a.setValue (below);
    ChannelGangTickAccess::tick (gang);
    EXPECT_EQ (b.getValue(), 0.25f);

    a.setValue (above);
    ChannelGangTickAccess::tick (gang);
    EXPECT_EQ (b.getValue(), above);

    ChannelGang::set (&b, above + std::ldexp (1.0f, -20));
    EXPECT_EQ (b.getValue(), above);
}

TEST (ChannelGang, TimerTicksAndStopsWithTheGang)
{
    std::atomic<int> linkTests { 0 };
    juce::AudioParameterBool aBool { juce::ParameterID { "a", 1 }, "A", false };
    juce::AudioParameterBool bBool { juce::ParameterID { "b", 1 }, "B", false };
    juce::RangedAudioParameter& a = aBool;
    juce::RangedAudioParameter& b = bBool;
    auto gang = std::make_unique<ChannelGang> ([&linkTests] { ++linkTests; return true; },
                                               std::vector<ChannelGang::ParamPair> { { &a, &b } });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int ticked = linkTests.load();
    EXPECT_GE (ticked, 2);
    EXPECT_EQ (b.getValue(), 0.0f);

    a.setValue (1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (b.getValue(), 1.0f);

    gang.reset();
    const int atDestruction = linkTests.load();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    EXPECT_EQ (linkTests.load(), atDestruction);
}
