// The Detector key's combined index over "detector" and the global "link",
// and the readout texts of the three stepping keys.

#include "editor/UnitPanel.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Records the host-visible writes: (parameter id, value) at each gesture end.
struct WriteLog : juce::AudioProcessorListener
{
    explicit WriteLog (VornClampAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~WriteLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (open == 0)
            ++outsideGesture;
        changed.add (idOf (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++open;
        begun.add (idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { --open; }

    juce::String idOf (int index)
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->paramID;
        return {};
    }

    VornClampAudioProcessor& processor;
    juce::StringArray begun, changed;
    int open = 0, outsideGesture = 0;
};

struct DetectorKey : testing::Test
{
    void set (const juce::String& id, float v)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    float value (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    VornClampAudioProcessor processor;
};
} // namespace

TEST_F (DetectorKey, IndexCombinesTheUnitsDetectorWithTheGlobalLink)
{
    struct Case { float detector; float link; int index; };
    const Case cases[] = { { 0, 0, 0 }, { 3, 0, 3 }, { 0, 1, 4 }, { 2, 1, 6 }, { 3, 1, 7 } };
    for (const auto& c : cases)
    {
        set ("detector_2", c.detector);
        set ("link", c.link);
        EXPECT_EQ (UnitPanel::detectorKeyIndex (processor.apvts, 1), c.index);
        EXPECT_EQ (UnitPanel::detectorKeyIndex (processor.apvts, 0), c.link > 0.5f ? 4 : 0);
    }
}

TEST_F (DetectorKey, SettingAnIndexWritesOnlyWhatChangesDetectorFirst)
{
    set ("detector_1", 2.0f);
    set ("link", 1.0f);
    ASSERT_EQ (UnitPanel::detectorKeyIndex (processor.apvts, 0), 6);

    {
        WriteLog log (processor);
        UnitPanel::setDetectorKeyIndex (processor.apvts, 0, 7);
        EXPECT_EQ (log.begun, juce::StringArray ("detector_1"));
        EXPECT_EQ (log.outsideGesture, 0);
    }
    EXPECT_FLOAT_EQ (value ("detector_1"), 3.0f);
    EXPECT_FLOAT_EQ (value ("link"), 1.0f);

    {
        WriteLog log (processor);
        UnitPanel::setDetectorKeyIndex (processor.apvts, 0, 0); // the wrap from 7
        EXPECT_EQ (log.begun, juce::StringArray ({ "detector_1", "link" }));
        EXPECT_EQ (log.outsideGesture, 0);
    }
    EXPECT_FLOAT_EQ (value ("detector_1"), 0.0f);
    EXPECT_FLOAT_EQ (value ("link"), 0.0f);

    {
        // Crossing from 3 to 4 on the bottom unit switches the link on for both.
        set ("detector_2", 3.0f);
        WriteLog log (processor);
        UnitPanel::setDetectorKeyIndex (processor.apvts, 1, 4);
        EXPECT_EQ (log.begun, juce::StringArray ({ "detector_2", "link" }));
        EXPECT_EQ (UnitPanel::detectorKeyIndex (processor.apvts, 0), 4);
        EXPECT_EQ (UnitPanel::detectorKeyIndex (processor.apvts, 1), 4);
    }

    {
        WriteLog log (processor);
        UnitPanel::setDetectorKeyIndex (processor.apvts, 1, 4); // already there
        EXPECT_TRUE (log.begun.isEmpty());
        EXPECT_TRUE (log.changed.isEmpty());
    }
}

TEST_F (DetectorKey, ReadoutTexts)
{
    auto& t = processor.apvts;
    const char* detector[] = { "L DETECTOR: Norm", "L DETECTOR: HP", "L DETECTOR: 6K Band", "L DETECTOR: HP + 6K Band",
                               "L DETECTOR: Link", "L DETECTOR: Link + HP", "L DETECTOR: Link + 6K Band",
                               "L DETECTOR: Link + HP + 6K Band" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (UnitPanel::detectorReadout (t, 0, i), detector[i]) << i;

    const char* ratio[] = { "R 1:1", "R 2:1", "R 3:1", "R 4:1", "R 6:1", "R 10:1 Opto", "R 20:1", "R Nuke" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (UnitPanel::ratioReadout (t, 1, i), ratio[i]) << i;

    const char* audio[] = { "L AUDIO: Clean", "L AUDIO: HP", "L AUDIO: Dist 2", "L AUDIO: Dist 2 + HP",
                            "L AUDIO: Dist 3", "L AUDIO: Dist 3 + HP" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (UnitPanel::audioReadout (t, 0, i), audio[i]) << i;

    // Texts name the index given, not the parameter's current value.
    set ("ratio_1", 2.0f);
    EXPECT_EQ (UnitPanel::ratioReadout (t, 0, 7), "L Nuke");
}
