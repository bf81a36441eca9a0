#include "PresetTestSupport.h"

using namespace presettest;

namespace
{
juce::File fixture (const char* name) { return juce::File (VORNCLAMP_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name); }

void setDistinctValues (VornClampAudioProcessor& p)
{
    setPlain (p, "input_1", 6.8f);
    setPlain (p, "attack_1", 0.0f);
    setPlain (p, "release_1", 10.0f);
    setPlain (p, "output_1", 3.33f);
    setPlain (p, "ratio_1", 7.0f);
    setPlain (p, "detector_1", 3.0f);
    setPlain (p, "audio_1", 5.0f);
    setPlain (p, "bypass_1", 1.0f);
    setPlain (p, "british_1", 1.0f);
    setPlain (p, "input_2", 4.2f);
    setPlain (p, "attack_2", 1.5f);
    setPlain (p, "release_2", 0.01f);
    setPlain (p, "output_2", 9.99f);
    setPlain (p, "ratio_2", 5.0f);
    setPlain (p, "detector_2", 2.0f);
    setPlain (p, "audio_2", 2.0f);
    setPlain (p, "link", 0.0f);
    setPlain (p, "power_1", 0.0f);
    setPlain (p, "scExternal", 1.0f);
}

int userIndexOfFile (const vorn::PresetManager& m, const juce::String& fileName)
{
    for (size_t i = 0; i < m.entries.size(); ++i)
        if (! m.entries[i].isFactory && m.entries[i].file.getFileName() == fileName)
            return (int) i;
    return -1;
}
} // namespace

class PresetSave : public PresetFolderTest {};

TEST_F (PresetSave, FileMatchesTheStoredFormatByteForByte)
{
    VornClampAudioProcessor p;
    setDistinctValues (p);
    p.presets.saveUser ("  Kick & <Snare>  ");

    const auto written = presetFolder().getChildFile ("Kick & Snare.vclamp");
    ASSERT_TRUE (written.existsAsFile());

    juce::MemoryBlock actual, expected;
    ASSERT_TRUE (written.loadFileAsData (actual));
    ASSERT_TRUE (fixture ("user-preset.vclamp").loadFileAsData (expected));
    EXPECT_EQ (actual.toString(), expected.toString());
    EXPECT_TRUE (actual == expected);

    // Only the preset itself is left in the folder: no temporary file.
    EXPECT_EQ (filesUnderConfigHome().joinIntoString ("|"), "Vornwell/Vornclamp/Presets/Kick & Snare.vclamp");
}

// Run once by hand (--gtest_also_run_disabled_tests) to store the expected
// file; check it by eye against the format before committing it.
TEST_F (PresetSave, DISABLED_WriteExpectedFile)
{
    VornClampAudioProcessor p;
    setDistinctValues (p);
    p.presets.saveUser ("  Kick & <Snare>  ");
    ASSERT_TRUE (presetFolder().getChildFile ("Kick & Snare.vclamp").copyFileTo (fixture ("user-preset.vclamp")));
}

TEST_F (PresetSave, SaveListsSelectsAndSnapshotsWithoutTouchingParameters)
{
    VornClampAudioProcessor p;
    setDistinctValues (p);
    const auto before = allValues (p);
    ParamRecorder recorder (p);
    int hooks = 0;
    p.presets.onBeforeLoad = [&] { ++hooks; };

    p.presets.saveUser ("  A/B: test?  ");

    EXPECT_EQ (recorder.totalGestures() + recorder.totalValueChanges(), 0);
    EXPECT_EQ (hooks, 0);
    EXPECT_EQ (allValues (p), before);

    const int index = userIndexOfFile (p.presets, "AB test.vclamp");
    ASSERT_GE (index, 31);
    EXPECT_EQ (p.presets.currentIndex, index);
    EXPECT_EQ (p.presets.entries[(size_t) index].name, "A/B: test?");
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "A/B: test?");
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("presetIsUser"));
    for (const auto& [id, value] : p.presets.snapshot)
        EXPECT_EQ (value, param (p, id).getValue()) << id;

    // Saved, changed, loaded back: all 19 covered values return.
    VornClampAudioProcessor other;
    other.presets.load (userIndexOfFile (other.presets, "AB test.vclamp"));
    for (auto* covered : p.presets.coveredParameters())
        EXPECT_EQ (param (other, covered->getParameterID()).getValue(), covered->getValue()) << covered->getParameterID();
    EXPECT_EQ (plain (other, "power_1"), 1.0f);
    EXPECT_EQ (plain (other, "scExternal"), 0.0f);
}

TEST_F (PresetSave, NamesNeverLeadOutsideThePresetFolder)
{
    struct Case { juce::String name; juce::String fileName; };
    const auto accent = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const Case cases[] = {
        { "../../escape", "....escape.vclamp" },
        { "..", "...vclamp" },
        { "/etc/passwd", "etcpasswd.vclamp" },
        { "..\\..\\win", "....win.vclamp" },
        { "~", "~.vclamp" },
        { "~/home", "~home.vclamp" },
        { "~root", "~root.vclamp" },
        { "\"#@,;:<>*^|?\\/", ".vclamp" },
        { "line\nbreak\ttab\x01", "line\nbreak\ttab\x01.vclamp" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 80) + ".vclamp" },
        { juce::String::repeatedString ("/", 299) + "y", "y.vclamp" },
        { juce::String::repeatedString (accent, 100), juce::String::repeatedString (accent, 80) + ".vclamp" },
    };

    const auto cwdBefore = juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);
    juce::StringArray expectedFiles;

    VornClampAudioProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        p.presets.saveUser (c.name);

        // Not getChildFile, which reads a leading "~" as a home folder.
        const juce::File expected (presetFolder().getFullPathName() + "/" + c.fileName);
        EXPECT_TRUE (expected.existsAsFile());
        expectedFiles.addIfNotAlreadyThere ("Vornwell/Vornclamp/Presets/" + c.fileName);

        ASSERT_TRUE (juce::isPositiveAndBelow (p.presets.currentIndex, (int) p.presets.entries.size()));
        const auto& current = p.presets.entries[(size_t) p.presets.currentIndex];
        EXPECT_EQ (current.file, expected);
        EXPECT_EQ (current.name, c.name.trim());
    }

    expectedFiles.sort (false);
    EXPECT_EQ (filesUnderConfigHome(), expectedFiles);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(),
               cwdBefore.size());
}

TEST_F (PresetSave, BlankNamesAndUnwritableTargetsChangeNothing)
{
    VornClampAudioProcessor p;
    p.presets.load (5);
    const auto entries = p.presets.entries.size();
    const auto snapshot = p.presets.snapshot;
    setPlain (p, "input_1", 1.0f);

    for (const auto* name : { "", "   ", " \t\r\n " })
        p.presets.saveUser (name);
    EXPECT_FALSE (presetFolder().exists());

    // A folder in the target's place.
    ASSERT_TRUE (presetFolder().getChildFile ("taken.vclamp").createDirectory().wasOk());
    p.presets.saveUser ("taken");

    EXPECT_EQ (p.presets.entries.size(), entries);
    EXPECT_EQ (p.presets.currentIndex, 5);
    EXPECT_EQ (p.presets.snapshot, snapshot);
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Overheads Glue");
    EXPECT_TRUE (filesUnderConfigHome().isEmpty());
}

TEST_F (PresetSave, FolderThatCannotBeCreatedChangesNothing)
{
    ASSERT_TRUE (configHome().getChildFile ("Vornwell").replaceWithText ("a file where the folder should be"));
    VornClampAudioProcessor p;
    p.presets.saveUser ("Nowhere");
    EXPECT_EQ (p.presets.entries.size(), 31u);
    EXPECT_EQ (p.presets.currentIndex, 0);
    EXPECT_FALSE (p.apvts.state.hasProperty ("presetName"));
}

TEST_F (PresetSave, ReplacingALinkRewritesTheLinkNotWhatItPointsTo)
{
    const auto outside = configHome().getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (outside.createSymbolicLink (presetFolder().getChildFile ("Linked.vclamp"), true));

    VornClampAudioProcessor p;
    p.presets.saveUser ("Linked");

    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    const auto saved = presetFolder().getChildFile ("Linked.vclamp");
    EXPECT_FALSE (saved.isSymbolicLink());
    EXPECT_TRUE (saved.loadFileAsString().contains ("VornwellPreset"));
    outside.deleteFile();
}

TEST_F (PresetSave, SharedFileNamesReplaceOneFile)
{
    VornClampAudioProcessor p;
    const auto longName = juce::String::repeatedString ("n", 80);

    p.presets.saveUser ("Same?");
    setPlain (p, "ratio_1", 1.0f);
    p.presets.saveUser ("Same");
    p.presets.saveUser (longName + "first");
    p.presets.saveUser (longName + "second");

    ASSERT_EQ (p.presets.entries.size(), 33u);
    EXPECT_EQ (p.presets.entries[31].name, longName + "second");
    EXPECT_EQ (p.presets.entries[32].name, "Same");
    EXPECT_EQ (p.presets.currentIndex, 31);

    p.presets.load (32);
    EXPECT_EQ (plain (p, "ratio_1"), 1.0f);

    // A factory name makes a user preset of that name; the factory one stays.
    p.presets.saveUser ("Init");
    const auto& current = p.presets.entries[(size_t) p.presets.currentIndex];
    EXPECT_FALSE (current.isFactory);
    EXPECT_EQ (current.name, "Init");
    EXPECT_TRUE (p.presets.entries[0].isFactory);

    // A hand-renamed file is not replaced by saving under its display name.
    ASSERT_TRUE (presetFolder().getChildFile ("Same.vclamp").moveFileTo (presetFolder().getChildFile ("renamed.vclamp")));
    p.presets.saveUser ("Same");
    EXPECT_TRUE (presetFolder().getChildFile ("renamed.vclamp").existsAsFile());
    EXPECT_TRUE (presetFolder().getChildFile ("Same.vclamp").existsAsFile());
}
