#include "PresetTestSupport.h"

using namespace presettest;
using Tick = vorn::ChannelGangTickAccess;

class HostPrograms : public PresetFolderTest {};

TEST_F (HostPrograms, ThirtyOneProgramsNamedAsTheFactoryPresets)
{
    VornClampAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ (p.getProgramName (i), vorn::factoryRows[i].name);

    EXPECT_EQ (p.getProgramName (-1), "Init");
    EXPECT_EQ (p.getProgramName (31), "Pumping Bus");
    EXPECT_EQ (p.getProgramName (1 << 30), "Pumping Bus");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.changeProgramName (3, "Renamed");
    EXPECT_EQ (p.getProgramName (3), "Snare Crack");
}

TEST_F (HostPrograms, SetCurrentProgramLoadsThroughThePresetManager)
{
    VornClampAudioProcessor p;
    int hooks = 0;
    auto before = p.presets.onBeforeLoad;
    p.presets.onBeforeLoad = [&] { ++hooks; before(); };

    {
        ParamRecorder recorder (p);
        for (int outside : { -1, 31, 1000 })
            p.setCurrentProgram (outside);
        EXPECT_EQ (hooks, 0);
        EXPECT_EQ (recorder.totalGestures() + recorder.totalValueChanges(), 0);
        EXPECT_EQ (p.presets.currentIndex, 0);
    }

    p.setCurrentProgram (27); // Nuke Smash
    EXPECT_EQ (hooks, 1);
    EXPECT_EQ (p.getCurrentProgram(), 27);
    EXPECT_EQ (plain (p, "ratio_2"), 7.0f);
    EXPECT_EQ (Tick::suspendCount (*p.gang), 0);

    setPlain (p, "input_1", 1.0f);
    p.setCurrentProgram (0);
    EXPECT_EQ (plain (p, "input_1"), 5.0f);
    EXPECT_EQ (plain (p, "ratio_2"), 4.0f);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.setCurrentProgram (13);
    p.presets.saveUser ("Mine");
    EXPECT_GT (p.presets.currentIndex, 30);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}
