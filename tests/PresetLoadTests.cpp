#include "PresetTestSupport.h"

using namespace presettest;
using Tick = vorn::ChannelGangTickAccess;

namespace
{
// Wraps the processor's two hooks to count them and to run the gang's tick
// while the load is in progress.
struct HookSpy
{
    int before = 0, after = 0;
    int writesDuringLoad = 0;

    VornClampAudioProcessor& processor;
    std::function<void()> originalBefore, originalAfter;

    explicit HookSpy (VornClampAudioProcessor& p)
        : processor (p), originalBefore (p.presets.onBeforeLoad), originalAfter (p.presets.onAfterLoad)
    {
        p.presets.onBeforeLoad = [this]
        {
            ++before;
            originalBefore();
        };
        p.presets.onAfterLoad = [this, &p]
        {
            ++after;
            // Still suspended: a tick now must write nothing.
            const auto values = allValues (p);
            EXPECT_EQ (Tick::suspendCount (*p.gang), 1);
            Tick::tick (*p.gang);
            writesDuringLoad += values == allValues (p) ? 0 : 1;
            originalAfter();
        };
    }

    ~HookSpy()
    {
        processor.presets.onBeforeLoad = originalBefore;
        processor.presets.onAfterLoad = originalAfter;
    }
};

juce::String paramXml (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}
} // namespace

class PresetLoad : public PresetFolderTest {};

TEST_F (PresetLoad, IndexOutOfRangeDoesNothingAndRunsNoHook)
{
    VornClampAudioProcessor p;
    HookSpy spy (p);
    ParamRecorder recorder (p);
    const auto before = allValues (p);

    p.presets.load (-1);
    p.presets.load ((int) p.presets.entries.size());

    EXPECT_EQ (spy.before + spy.after, 0);
    EXPECT_EQ (recorder.totalGestures() + recorder.totalValueChanges(), 0);
    EXPECT_EQ (allValues (p), before);
    EXPECT_FALSE (p.apvts.state.hasProperty ("presetName"));
}

TEST_F (PresetLoad, OneGesturePerChangedParameterAndNoneForUnchangedOnes)
{
    VornClampAudioProcessor p;
    HookSpy spy (p);

    {
        ParamRecorder recorder (p);
        p.presets.load (24); // Master Brickwall: 7 unit values differ from the defaults on each unit
        EXPECT_EQ (recorder.totalGestures(), 14);
        for (const auto& [id, starts] : recorder.gestureStarts)
        {
            EXPECT_EQ (starts, 1) << id;
            EXPECT_EQ (recorder.gestureEnds[id], 1) << id;
        }
        EXPECT_EQ (recorder.gestureStarts.count ("link"), 0u); // already on
        EXPECT_EQ (recorder.gestureStarts.count ("imageLink"), 0u);
    }

    setPlain (p, "attack_2", 1.0f);
    p.presets.snapshot.clear();

    ParamRecorder recorder (p);
    p.presets.load (24);
    EXPECT_EQ (recorder.totalGestures(), 1);
    EXPECT_EQ (recorder.gestureStarts["attack_2"], 1);
    EXPECT_EQ (p.presets.snapshot.size(), 19u); // retaken
    EXPECT_EQ (spy.before, 2);
    EXPECT_EQ (spy.after, 2);
    EXPECT_EQ (spy.writesDuringLoad, 0);
}

TEST_F (PresetLoad, GangCopiesNothingBetweenTheUnitsAfterALoad)
{
    writeFile ("split.vclamp", presetDocument ("VornwellPreset", paramXml ("input_1", "2") + paramXml ("input_2", "8")
                                                                     + paramXml ("ratio_1", "1") + paramXml ("ratio_2", "7")));
    VornClampAudioProcessor p;
    HookSpy spy (p);
    ASSERT_GT (plain (p, "stereoLink"), 0.5f);
    Tick::tick (*p.gang); // baseline, linked

    p.presets.load (31);
    EXPECT_EQ (Tick::suspendCount (*p.gang), 0);
    Tick::tick (*p.gang);
    Tick::tick (*p.gang);

    EXPECT_NEAR (plain (p, "input_1"), 2.0f, 1e-5f);
    EXPECT_NEAR (plain (p, "input_2"), 8.0f, 1e-5f);
    EXPECT_EQ (plain (p, "ratio_1"), 1.0f);
    EXPECT_EQ (plain (p, "ratio_2"), 7.0f);
    EXPECT_EQ (spy.writesDuringLoad, 0);

    // The gang still works afterwards.
    setPlain (p, "attack_1", 9.0f);
    Tick::tick (*p.gang);
    EXPECT_NEAR (plain (p, "attack_2"), 9.0f, 1e-5f);
}

TEST_F (PresetLoad, StereoLinkFollowsImageLinkAfterEveryLoadWithoutAGesture)
{
    VornClampAudioProcessor p;

    struct Case { int imageLink, stereoLinkBefore, stereoLinkAfter; };
    for (const auto& c : { Case { 1, 0, 1 }, Case { 0, 1, 0 }, Case { 1, 1, 1 }, Case { 0, 0, 0 } })
    {
        setPlain (p, "imageLink", (float) c.imageLink);
        setPlain (p, "stereoLink", (float) c.stereoLinkBefore);
        ParamRecorder recorder (p);
        p.presets.load (3);
        EXPECT_EQ (plain (p, "stereoLink"), (float) c.stereoLinkAfter);
        EXPECT_EQ (plain (p, "imageLink"), (float) c.imageLink);
        EXPECT_EQ (recorder.gestureStarts.count ("stereoLink"), 0u);
        EXPECT_EQ (recorder.valueChanges.count ("stereoLink"), c.stereoLinkBefore == c.stereoLinkAfter ? 0u : 1u);
    }
}

TEST_F (PresetLoad, UserFileValuesDefaultsAndIgnoredChildren)
{
    writeFile ("mixed.vclamp",
               presetDocument ("VornwellPreset",
                               paramXml ("ratio_1", "7") + paramXml ("ratio_1", "2")     // the last one wins
                                   + paramXml ("input_1", "99") + paramXml ("input_2", "-4") // clamped
                                   + "<PARAM id=\"attack_1\"/>"                      // no value: plain 0
                                   + paramXml ("release_1", "nan")                      // no number: plain 0
                                   + paramXml ("output_2", "1e9999999999")              // beyond a double: clamped
                                   + paramXml ("attack_2", "6,5")                       // a decimal comma
                                   + paramXml ("release_2", " 7.5 s")                   // the leading number
                                   + paramXml ("power_1", "0") + paramXml ("stereoLink", "0") + paramXml ("scExternal", "1")
                                   + paramXml ("imageLink", "0") + paramXml ("nonsense", "3")
                                   + "<param id=\"audio_2\" value=\"5\"/>"           // tag case ignored
                                   + "<OTHER id=\"detector_2\" value=\"3\"/>"
                                   + "<PARAM ID=\"detector_1\" value=\"3\"/>"));
    VornClampAudioProcessor p;
    setPlain (p, "output_1", 9.0f);
    p.presets.load (31);

    EXPECT_EQ (plain (p, "ratio_1"), 2.0f);
    EXPECT_EQ (plain (p, "input_1"), 10.0f);
    EXPECT_EQ (plain (p, "input_2"), 0.0f);
    EXPECT_EQ (plain (p, "attack_1"), 0.0f);
    EXPECT_EQ (plain (p, "release_1"), 0.0f);
    EXPECT_EQ (plain (p, "output_2"), 10.0f);
    EXPECT_EQ (plain (p, "attack_2"), 6.5f);
    EXPECT_EQ (plain (p, "release_2"), 7.5f);
    EXPECT_EQ (plain (p, "output_1"), 5.0f);  // not in the file: default
    EXPECT_EQ (plain (p, "audio_2"), 5.0f);
    EXPECT_EQ (plain (p, "detector_2"), 0.0f);
    EXPECT_EQ (plain (p, "detector_1"), 0.0f); // "ID" is not "id"
    EXPECT_EQ (plain (p, "power_1"), 1.0f);
    EXPECT_EQ (plain (p, "stereoLink"), 1.0f);
    EXPECT_EQ (plain (p, "scExternal"), 0.0f);
    EXPECT_EQ (plain (p, "imageLink"), 1.0f);

    EXPECT_EQ (p.presets.currentIndex, 31);
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "mixed");
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("presetIsUser"));
}

TEST_F (PresetLoad, BadFilesOnlyRunTheHooks)
{
    struct Case { const char* file; juce::String text; bool loads; };
    const Case cases[] = {
        { "a empty.vclamp", "", false },
        { "b not xml.vclamp", "ratio_1 = 7", false },
        { "c truncated.vclamp", "<VornwellPreset><PARAM id=\"ratio_1\" value=\"7\"/>", false },
        { "d host state.vclamp", "<VornClamp><PARAM id=\"ratio_1\" value=\"7\"/></VornClamp>", false },
        { "e huge.vclamp", "<VornwellPreset>" + juce::String::repeatedString (paramXml ("ratio_1", "7"), 10000) + "</VornwellPreset>", false },
        { "f other case.vclamp", "<vornwellpreset><PARAM id=\"ratio_1\" value=\"7\"/></vornwellpreset>", true },
        { "g missing.vclamp", "<VornwellPreset><PARAM id=\"ratio_1\" value=\"7\"/></VornwellPreset>", false },
    };
    for (const auto& c : cases)
        writeFile (c.file, c.text);

    VornClampAudioProcessor p;
    ASSERT_EQ (p.presets.entries.size(), 31u + std::size (cases));
    ASSERT_TRUE (presetFolder().getChildFile ("g missing.vclamp").deleteFile());

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].file);
        p.presets.load (1);
        setPlain (p, "ratio_2", 3.0f);
        const auto values = allValues (p);
        const auto snapshot = p.presets.snapshot;
        HookSpy spy (p);

        p.presets.load (31 + (int) i);

        EXPECT_EQ (spy.before, 1);
        EXPECT_EQ (spy.after, 1);
        EXPECT_EQ (Tick::suspendCount (*p.gang), 0);
        if (cases[i].loads)
        {
            EXPECT_EQ (plain (p, "ratio_1"), 7.0f);
            EXPECT_EQ (p.presets.currentIndex, 31 + (int) i);
            continue;
        }
        EXPECT_EQ (allValues (p), values);
        EXPECT_EQ (p.presets.snapshot, snapshot);
        EXPECT_EQ (p.presets.currentIndex, 1);
        EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Drum Room Nuke");
        EXPECT_FALSE ((bool) p.apvts.state.getProperty ("presetIsUser"));
    }
}

TEST_F (PresetLoad, SnapshotShowsWhatMovedSinceTheLoadUntilTheNextOne)
{
    VornClampAudioProcessor p;
    auto moved = [&p]
    {
        juce::StringArray ids;
        for (const auto& [id, value] : p.presets.snapshot)
            if (std::abs (param (p, id).getValue() - value) > 1e-6f)
                ids.add (id);
        return ids.joinIntoString (",");
    };

    p.presets.load (14);
    EXPECT_EQ (moved(), "");

    setPlain (p, "input_1", 1.0f);
    setPlain (p, "power_2", 0.0f); // not covered, never part of the mark
    EXPECT_EQ (moved(), "input_1");

    p.presets.load (14);
    EXPECT_EQ (moved(), "");
    EXPECT_EQ (plain (p, "power_2"), 0.0f);
}
