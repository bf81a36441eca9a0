// The parameter list a workstation shows for automation, read through the
// edit controller: titles in order, IDs, defaults, step counts, flags and
// the texts the controller gives for values.

#include "HostFixture.h"
#include "PluginParameters.h"

#include <cstdint>
#include <set>

namespace vornhost
{

using Parameters = PluginInstanceTest;

// The test compares host order with expectedParameters index by index. If the table or the
// plug-in's layout is reordered, it fails at the first moved entry, and the trace names that
// entry's string ID.
TEST_F (Parameters, PluginParametersComeFirstInLayoutOrder)
{
    const auto params = host->parameters();
    // This is an ASSERT and not an EXPECT because the loop below indexes params up to
    // numPluginParameters - 1, so a shorter list would be read past its end.
    ASSERT_GE ((int32) params.size(), numPluginParameters);

    for (int32 i = 0; i < numPluginParameters; ++i)
    {
        auto& expected = expectedParameters[i];
        auto& actual = params[(size_t) i];
        SCOPED_TRACE (expected.stringId);

        EXPECT_EQ (actual.title, expected.title);
        // hostIdOf turns the string ID into the numeric ID the host sees, so this checks that the
        // plug-in's mapping agrees with that helper.
        EXPECT_EQ (actual.id, hostIdOf (expected.stringId));
        // A tolerance is needed because choice defaults are fractions: the ratio default 4.0 / 7.0
        // is about 0.5714 and does not round-trip exactly.
        EXPECT_NEAR (actual.defaultNormalized, expected.defaultNormalized, 1e-6);
        EXPECT_EQ (actual.stepCount, expected.stepCount);
        // The flags must be exactly kCanAutomate, so any extra flag fails here, including
        // kIsBypass on the plug-in's own bypass_1 and bypass_2.
        EXPECT_EQ (actual.flags, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ (actual.unitId, Vst::kRootUnitId);
        // This reads the live controller value, not just the declared default, so a controller
        // that starts elsewhere fails here.
        EXPECT_NEAR (host->controllerValue (actual.id), expected.defaultNormalized, 1e-6)
            << "the controller starts at the default";
    }
}

TEST_F (Parameters, FrameworkAddsBypassAndAtMostAProgramParameter)
{
    const auto params = host->parameters();
    ASSERT_GT ((int32) params.size(), numPluginParameters);

    // Bypass must sit directly after the plug-in's own parameters, at index numPluginParameters,
    // which is 24 with the current table.
    auto& bypass = params[(size_t) numPluginParameters];
    EXPECT_EQ (bypass.title, "Bypass");
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalized, 0.0);
    // The flag lookup must land on the framework's bypassId and not on one of the plug-in's own
    // bypass switches.
    EXPECT_EQ (host->findParameterWithFlag (Vst::ParameterInfo::kIsBypass).id, bypassId) << "the only bypass";

    // The framework adds a program-change parameter once there is more than one program.
    for (size_t i = (size_t) numPluginParameters + 1; i < params.size(); ++i)
    {
        SCOPED_TRACE (params[i].title);
        // Every entry past bypass must be the program parameter. Together with the bound checked
        // after the loop, this allows zero or one such entry.
        EXPECT_EQ (params[i].id, programId);
        EXPECT_EQ (params[i].title, "Program");
        EXPECT_NE (params[i].flags & Vst::ParameterInfo::kIsProgramChange, 0);
        EXPECT_GT (params[i].stepCount, 0);
    }

    // The list may hold the plug-in's parameters plus two at most: bypass, and possibly the
    // program parameter.
    EXPECT_LE (params.size(), (size_t) numPluginParameters + 2);
}

TEST_F (Parameters, HostIdsAreUnique)
{
    std::set<Vst::ParamID> ids;

    // insert reports false for an ID already seen, and the title names the parameter that clashes.
    for (auto& p : host->parameters())
        EXPECT_TRUE (ids.insert (p.id).second) << p.title;
}

// Knob texts show the plain 0..10 value and then the unit in parentheses, so 0.5 gives plain 5.0.
// Choices use index = normalized × stepCount: ratio 4/7 with 7 steps gives index 4, "6:1", and
// audio 0.4 with 5 steps gives index 2, "Dist 2".
TEST_F (Parameters, ValueTextsAsHostsShowThem)
{
    const struct
    {
        const char* stringId;
        double normalized;
        const char* text;
    } cases[] = {
        { "input_1", 0.5, "5.0  (0.0 dB)" },
        { "input_1", 0.0, "0.0  (-inf dB)" },
        { "input_1", 0.05, "0.5  (-30.0 dB)" },
        { "input_2", 1.0, "10.0  (30.0 dB)" },
        { "attack_1", 0.0, "0.0  (50 us)" },
        { "attack_1", 0.5, "5.0  (1.2 ms)" },
        { "attack_2", 1.0, "10.0  (30.0 ms)" },
        { "release_1", 0.0, "0.0  (0.05 s)" },
        { "release_1", 0.5, "5.0  (0.42 s)" },
        { "release_2", 1.0, "10.0  (3.50 s)" },
        { "output_1", 0.5, "5.0  (0.0 dB)" },
        { "output_2", 1.0, "10.0  (20.0 dB)" },
        { "ratio_1", 0.0, "1:1" },
        { "ratio_1", 4.0 / 7.0, "6:1" },
        { "ratio_2", 5.0 / 7.0, "10:1 Opto" },
        { "ratio_2", 1.0, "Nuke" },
        { "detector_1", 1.0 / 3.0, "HP" },
        { "detector_2", 1.0, "HP + 6K Band" },
        { "audio_1", 0.0, "Clean" },
        { "audio_1", 0.4, "Dist 2" },
        { "audio_2", 1.0, "Dist 3 + HP" },
        { "scExternal", 0.0, "Internal" },
        { "scExternal", 1.0, "External" },
        { "stereoLink", 1.0, "Linked" },
        { "stereoLink", 0.0, "Independent" },
    };

    for (auto& c : cases)
    {
        // The trace includes the normalized value because the same ID appears at several values.
        SCOPED_TRACE (std::string (c.stringId) + " at " + std::to_string (c.normalized));
        // Texts are compared exactly, so the two spaces before the parenthesis matter.
        EXPECT_EQ (host->valueString (hostIdOf (c.stringId), c.normalized), c.text);
    }
}

// Switch texts are not pinned to any wording. The test only requires power_1, link and the
// framework's bypass to give the same on text and off text, and requires those two to differ.
TEST_F (Parameters, SwitchTextsAreTheFrameworksOwn)
{
    const auto on = host->valueString (hostIdOf ("power_1"), 1.0);
    const auto off = host->valueString (hostIdOf ("power_1"), 0.0);
    EXPECT_FALSE (on.empty());
    EXPECT_FALSE (off.empty());
    EXPECT_NE (on, off);
    EXPECT_EQ (host->valueString (hostIdOf ("link"), 1.0), on);
    EXPECT_EQ (host->valueString (bypassId, 1.0), on);
    EXPECT_EQ (host->valueString (bypassId, 0.0), off);
}

} // namespace vornhost
