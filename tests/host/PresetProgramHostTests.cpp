// The factory programs and the state chunk as a workstation meets them: the
// program list of the controller's unit interface, program changes through
// the program parameter, and a component-state round trip into a fresh
// instance, the framework's bypass trailer included.

#include "HostFixture.h"
#include "StateChunk.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace vornhost
{
namespace
{
    // The plug-in lists user presets from the configuration folder; these
    // tests give it an empty one of their own, never the real user's.
    const bool configHomeIsPrivate = []
    {
        // The code uses TMPDIR only when it is set and non-empty, and /tmp otherwise.
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vornclamp-host-tests-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer. On failure, SetUp's assertion stops every test.
        if (mkdtemp (pattern.data()) == nullptr)
            return false;
        // A static copy lets the captureless lambda reach the path, since atexit only takes a
        // plain function. rmdir succeeds only if the folder is empty at exit.
        static const std::string path = pattern;
        std::atexit ([] { rmdir (path.c_str()); });
        // The final argument 1 overwrites any XDG_CONFIG_HOME already set, so the user's real
        // folder is never used.
        return setenv ("XDG_CONFIG_HOME", pattern.c_str(), 1) == 0;
    }();

    // The position in this list is the program index. Index i is selected with the normalized
    // value i / 30.
    const char* const factoryNames[] = {
        "Init", "Drum Room Nuke", "Kick Punch", "Snare Crack", "Snare Fat", "Overheads Glue", "Toms Sustain",
        "Drum Bus British", "Parallel Crush", "Lead Vocal Classic", "Vocal Aggressive", "Vocal Opto Smooth",
        "Rap Vocal Upfront", "Backing Vocals Tame", "Bass Glue", "Bass Grit", "Bass Opto Smooth",
        "Electric Guitar Bite", "Acoustic Even", "Piano Level", "Synth Squash", "Mix Bus Gentle", "Mix Bus Warmth",
        "Drum Bus Glue", "Master Brickwall", "Warmth Only (1:1)", "Tape Saturation", "Nuke Smash",
        "British Room Pump", "Sibilance Tamer", "Pumping Bus",
    };

} // namespace

class HostPrograms : public PluginInstanceTest
{
protected:
    void SetUp() override
    {
        // The check runs before the base SetUp, so no instance is created when the private config
        // folder could not be made.
        ASSERT_TRUE (configHomeIsPrivate);
        PluginInstanceTest::SetUp();
    }

    double value (const char* id) const { return host->controllerValue (hostIdOf (id)); }
};

TEST_F (HostPrograms, ProgramListHoldsTheThirtyOneFactoryPresetsInOrder)
{
    auto units = host->controllerAs<Vst::IUnitInfo>();
    ASSERT_NE (units, nullptr);
    // There must be exactly one program list, and it is read at index 0.
    ASSERT_EQ (units->getProgramListCount(), 1);

    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 31);

    const auto names = host->programNames();
    ASSERT_EQ (names.size(), std::size (factoryNames));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], factoryNames[i]) << i;

    const auto program = host->findParameterWithFlag (Vst::ParameterInfo::kIsProgramChange);
    EXPECT_EQ (program.id, programId);
    // 30 steps gives 31 positions, one per factory program.
    EXPECT_EQ (program.stepCount, 30);
}

TEST_F (HostPrograms, SelectingAProgramSetsTheParametersOfThatPreset)
{
    // Three parameters are moved off their defaults first, so the test can see which ones the
    // program load overwrites and which it leaves alone.
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("imageLink"), 0.0));
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("power_2"), 0.0));
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("bypass_1"), 1.0));

    // 24 / 30 selects index 24 of factoryNames.
    ASSERT_TRUE (host->setControllerValue (programId, 24.0 / 30.0)); // Master Brickwall
    ASSERT_TRUE (host->syncControllerFromComponent()); // the controller learns the loaded values

    for (const auto* unit : { "_1", "_2" })
    {
        const std::string u (unit);
        // Preset values come back normalized. Ratio 6/7 is index 6 of 7 steps, detector 1/3 is
        // index 1 of 3, audio 1/5 is index 1 of 5, and input 0.54 is plain 5.4 on the 0..10 scale.
        EXPECT_NEAR (value (("ratio" + u).c_str()), 6.0 / 7.0, 1e-6) << u;
        EXPECT_NEAR (value (("detector" + u).c_str()), 1.0 / 3.0, 1e-6) << u;
        EXPECT_NEAR (value (("audio" + u).c_str()), 1.0 / 5.0, 1e-6) << u;
        EXPECT_NEAR (value (("attack" + u).c_str()), 0.8, 1e-6) << u;
        EXPECT_NEAR (value (("input" + u).c_str()), 0.54, 1e-6) << u;
        // bypass_1 had been set to 1, so the preset has reset it to 0.
        EXPECT_EQ (value (("bypass" + u).c_str()), 0.0) << u;
    }
    EXPECT_EQ (value ("link"), 1.0);
    EXPECT_EQ (value ("imageLink"), 0.0); // never loaded by a preset
    // power_2 keeps the 0 set earlier, so the preset does not cover it.
    EXPECT_EQ (value ("power_2"), 0.0);
    EXPECT_EQ (value ("stereoLink"), 0.0); // follows the image link

    const auto text = chunkText (host->componentState());
    EXPECT_NE (text.find ("presetName=\"Master Brickwall\""), std::string::npos) << text;
    // The chunk stores plain values: 6/7 × 7 steps gives 6.0.
    EXPECT_NE (text.find ("<PARAM id=\"ratio_2\" value=\"6.0\"/>"), std::string::npos) << text;

    // Back to Init: the covered parameters return to their defaults.
    ASSERT_TRUE (host->setControllerValue (programId, 0.0));
    ASSERT_TRUE (host->syncControllerFromComponent());
    EXPECT_NEAR (value ("ratio_1"), 4.0 / 7.0, 1e-6);
    EXPECT_NEAR (value ("attack_2"), 0.5, 1e-6);
    // power_2 is still 0 rather than its default of 1, so Init also leaves parameters it does not
    // cover untouched.
    EXPECT_EQ (value ("power_2"), 0.0);
}

TEST_F (HostPrograms, StateRoundTripRestoresEverythingIntoAFreshInstance)
{
    for (const auto& p : expectedParameters)
    {
        const auto id = hostIdOf (p.stringId);
        const auto current = host->controllerValue (id);
        // Each parameter is flipped: above 0.5 it goes to 0, otherwise to 1. The knob default of
        // 0.5 therefore becomes 1, and every parameter moves away from its default.
        ASSERT_TRUE (host->setControllerValue (id, current > 0.5 ? 0.0 : 1.0)) << p.stringId;
    }
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("input_1"), 0.37));
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("ratio_2"), 2.0 / 7.0));
    ASSERT_TRUE (host->setControllerValue (bypassId, 1.0));
    // The order of calls matters. The program is selected after ratio_2 is set, so the program's
    // 3/7 replaces the 2/7. output_2 is set after the program, so its 0.91 survives.
    ASSERT_TRUE (host->setControllerValue (programId, 7.0 / 30.0)); // Drum Bus British
    ASSERT_TRUE (host->setControllerValue (hostIdOf ("output_2"), 0.91));
    ASSERT_TRUE (host->syncControllerFromComponent());
    EXPECT_NEAR (value ("ratio_2"), 3.0 / 7.0, 1e-6); // from the program
    EXPECT_NEAR (value ("output_2"), 0.91, 1e-6);
    // scExternal keeps the 1 from the flip, because Drum Bus British does not cover it.
    EXPECT_EQ (value ("scExternal"), 1.0);

    // The window scale travels in the chunk; put one in as the editor would have.
    auto state = host->componentState();
    auto text = chunkText (state);
    // The root element must start exactly at offset 39, because the insertion below uses that
    // fixed position.
    ASSERT_EQ (text.find ("<VornClamp "), 39u) << text;
    // The insertion makes uiScale the first attribute of the root element.
    text.insert (39 + std::strlen ("<VornClamp "), "uiScale=\"0.625\" ");
    // The edited chunk is written back and read again, which shows the component keeps uiScale and
    // the program fields.
    ASSERT_TRUE (host->setComponentState (withChunkText (state, text)));
    state = host->componentState();
    text = chunkText (state);
    EXPECT_NE (text.find ("uiScale=\"0.625\""), std::string::npos) << text;
    EXPECT_NE (text.find ("presetName=\"Drum Bus British\""), std::string::npos) << text;
    EXPECT_NE (text.find ("presetIsUser=\"0\""), std::string::npos) << text;

    Vst3PluginHost fresh (module);
    std::string error;
    ASSERT_TRUE (fresh.create (error)) << error;
    ASSERT_TRUE (fresh.setComponentState (state));
    ASSERT_TRUE (fresh.syncControllerFromComponent());

    for (const auto& p : expectedParameters)
        EXPECT_NEAR (fresh.controllerValue (hostIdOf (p.stringId)), value (p.stringId), 1e-6) << p.stringId;
    EXPECT_EQ (fresh.controllerValue (bypassId), 1.0);
    // The state must come back byte for byte, including the framework's bypass value.
    EXPECT_EQ (fresh.componentState(), state);
}
} // namespace vornhost
