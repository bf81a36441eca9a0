// What the plug-in writes, it reads back exactly: states and preset files,
// for every name the save dialog and the bounds accept, in every locale a
// host may set.

#include "PresetTestSupport.h"
#include "ProcessLocale.h"

using namespace presettest;

namespace
{
juce::MemoryBlock stateOf (VornClampAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void setFractionalValues (VornClampAudioProcessor& p)
{
    setPlain (p, "input_1", 7.3f);
    setPlain (p, "attack_2", 3.1f);
    setPlain (p, "output_1", 6.5f);
    setPlain (p, "release_2", 0.01f);
    setPlain (p, "ratio_1", 2.0f);
    setPlain (p, "british_2", 1.0f);
    setPlain (p, "power_2", 0.0f);
    setPlain (p, "stereoLink", 0.0f);
}

juce::String repeated (const juce::String& s, int n)
{
    juce::String out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

/** The name saved as a user preset, and the state that then holds it: both
    come back in a fresh instance, the state byte for byte. */
void expectNameComesBack (const juce::String& name)
{
    VornClampAudioProcessor p;
    setFractionalValues (p);
    p.presets.saveUser (name);
    ASSERT_EQ (p.apvts.state.getProperty ("presetName").toString(), name);
    const auto saved = stateOf (p);

    // Through the state.
    VornClampAudioProcessor q;
    ASSERT_TRUE (q.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (q.apvts.state.getProperty ("presetName").toString(), name);
    EXPECT_EQ (stateOf (q), saved);

    // Through the preset file: listed under its name, and it loads.
    VornClampAudioProcessor r;
    const int index = indexOfUser (r.presets, name);
    ASSERT_GE (index, 0);
    r.presets.load (index);
    EXPECT_EQ (r.presets.currentIndex, index);
    for (const auto& [id, value] : allValues (r))
        if (! r.presets.excludedIds.contains (id))
            EXPECT_EQ (value, allValues (q)[id]) << id;
    EXPECT_EQ (r.apvts.state.getProperty ("presetName").toString(), name);
}
} // namespace

class RoundTrip : public PresetFolderTest {};

TEST_F (RoundTrip, EveryNameTheBoundsAcceptComesBack)
{
    const juce::String euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    const juce::String grin = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");
    struct Case { const char* what; juce::String name; };
    const Case cases[] = {
        { "ASCII at the bound", repeated ("n", vorn::PresetManager::maxPresetNameLength) },
        { "300 u-umlauts", repeated (juce::String::fromUTF8 ("\xc3\xbc"), 300) },
        { "1024 euro signs", repeated (euro, vorn::PresetManager::maxPresetNameLength) },
        { "1024 emoji", repeated (grin, vorn::PresetManager::maxPresetNameLength) },
        { "quotes, ampersands and angle brackets", "\"Kick\" & 'Snare' <Room> &amp; &#252;" },
        { "mixed scripts", juce::String::fromUTF8 ("Bass \xd0\x91\xd0\xb0\xd1\x81 \xe4\xbd\x8e\xe9\x9f\xb3 \xd8\xa8\xd8\xa7\xd8\xb3") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectNameComesBack (c.name);
        presetFolder().deleteRecursively();
    }
}

TEST_F (RoundTrip, StatesPresetFilesAndTypedTextsAreTheSameInEveryLocale)
{
    // Written under the C locale first.
    juce::MemoryBlock reference;
    juce::String referenceFile, referenceText;
    {
        VornClampAudioProcessor p;
        setFractionalValues (p);
        p.presets.saveUser ("Fractions");
        reference = stateOf (p);
        referenceFile = presetFolder().getChildFile ("Fractions.vclamp").loadFileAsString();
        referenceText = param (p, "output_1").getCurrentValueAsText();
    }
    ASSERT_TRUE (referenceFile.contains ("value=\"6.5\"")) << referenceFile;
    ASSERT_TRUE (referenceText.startsWith ("6.5")) << referenceText;

    for (const auto scope : { vorntest::LocaleScope::classic, vorntest::LocaleScope::cLocale, vorntest::LocaleScope::cAndCpp })
    {
        SCOPED_TRACE (vorntest::describe (scope));
        presetFolder().deleteRecursively();
        const vorntest::ProcessLocale locale (scope);
        if (! locale.isActive())
            GTEST_SKIP() << "cannot test in a decimal-comma locale: " << locale.reason();

        VornClampAudioProcessor p;
        setFractionalValues (p);
        p.presets.saveUser ("Fractions");
        EXPECT_EQ (stateOf (p), reference);
        EXPECT_EQ (presetFolder().getChildFile ("Fractions.vclamp").loadFileAsString(), referenceFile);

        // The preset loads back to the values it was saved from.
        VornClampAudioProcessor q;
        q.presets.load (indexOfUser (q.presets, "Fractions"));
        for (const auto& [id, value] : allValues (q))
            if (! q.presets.excludedIds.contains (id))
                EXPECT_EQ (value, allValues (p)[id]) << id;

        // A knob's text, and the same text typed back.
        auto& output = param (p, "output_1");
        EXPECT_EQ (output.getCurrentValueAsText(), referenceText);
        EXPECT_EQ (output.getValueForText (referenceText), output.getValue());
    }
}

TEST_F (RoundTrip, PresetFilesWrittenWithADecimalCommaLoadTheNumbersTheyMeant)
{
    VornClampAudioProcessor p;
    setFractionalValues (p);
    p.presets.saveUser ("Fractions");
    const auto file = presetFolder().getChildFile ("Fractions.vclamp");
    const auto text = file.loadFileAsString();
    ASSERT_TRUE (text.contains ("value=\"7.299999713897705\""));
    ASSERT_TRUE (file.replaceWithText (text.replace ("value=\"7.299999713897705\"", "value=\"7.299999713897705\"")
                                           .replace ("value=\"6.5\"", "value=\"6,5\"")));

    VornClampAudioProcessor q;
    q.presets.load (indexOfUser (q.presets, "Fractions"));
    EXPECT_EQ (plain (q, "input_1"), plain (p, "input_1"));
    EXPECT_EQ (plain (q, "output_1"), 6.5f);
}
