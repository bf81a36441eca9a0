#include "PresetTestSupport.h"

#include <sys/stat.h>

using namespace presettest;

namespace
{
juce::StringArray userNames (const vorn::PresetManager& m)
{
    juce::StringArray names;
    for (const auto& e : m.entries)
        if (! e.isFactory)
            names.add (e.name);
    return names;
}

int indexOfUser (const vorn::PresetManager& m, const juce::String& name)
{
    for (size_t i = 0; i < m.entries.size(); ++i)
        if (! m.entries[i].isFactory && m.entries[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

class PresetList : public PresetFolderTest {};

TEST_F (PresetList, WithoutUserFolderOnlyFactoryEntriesAndDefaultSnapshot)
{
    VornClampAudioProcessor p;
    const auto& m = p.presets;

    EXPECT_EQ (m.userFolder, presetFolder());
    ASSERT_EQ (m.entries.size(), 31u);
    for (size_t i = 0; i < 31; ++i)
    {
        EXPECT_TRUE (m.entries[i].isFactory);
        EXPECT_EQ (m.entries[i].factoryIndex, (int) i);
        EXPECT_EQ (m.entries[i].name, m.factory[i].name);
        EXPECT_EQ (m.entries[i].category, m.factory[i].category);
        EXPECT_EQ (m.entries[i].file, juce::File());
    }
    EXPECT_EQ (m.currentIndex, 0);

    const char* covered[] = { "input_1", "attack_1", "release_1", "output_1", "ratio_1", "detector_1", "audio_1",
                              "bypass_1", "british_1", "input_2", "attack_2", "release_2", "output_2", "ratio_2",
                              "detector_2", "audio_2", "bypass_2", "british_2", "link" };
    ASSERT_EQ (m.snapshot.size(), 19u);
    for (size_t i = 0; i < 19; ++i)
    {
        EXPECT_EQ (m.snapshot[i].first, covered[i]);
        EXPECT_EQ (m.snapshot[i].second, param (p, covered[i]).getDefaultValue());
    }
    EXPECT_FALSE (presetFolder().exists()); // listing never creates it
}

TEST_F (PresetList, UserFilesInNaturalCaseIgnoringOrderWithDisplayNamesFromTheFile)
{
    writeFile ("Preset 10.vclamp", presetDocument ("VornwellPreset", {}));
    writeFile ("preset 2.vclamp", presetDocument ("VornwellPreset", {}));
    writeFile ("Alpha.vclamp", presetDocument ("VornwellPreset", {}));
    writeFile ("b named.vclamp", "<Other name=\"Shown &amp; Named\"/>");
    writeFile ("c empty.vclamp", "<VornwellPreset name=\"\"/>");
    writeFile ("d broken.vclamp", "this is <not xml");
    writeFile ("e empty file.vclamp", "");
    writeFile ("notes.txt", "<VornwellPreset name=\"txt\"/>");
    writeFile ("f.VCLAMP", "<VornwellPreset name=\"upper\"/>"); // the extension matches in any case
    writeFile (".hidden.vclamp", "<VornwellPreset/>");
    ASSERT_TRUE (presetFolder().getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (presetFolder().getChildFile ("sub/inner.vclamp").replaceWithText ("<VornwellPreset/>"));
    ASSERT_TRUE (presetFolder().getChildFile ("dir.vclamp").createDirectory().wasOk());

    // A file too large to be a preset is listed by its file name, never parsed.
    juce::String big ("<VornwellPreset name=\"big name\">");
    big << juce::String::repeatedString ("<PARAM id=\"input_1\" value=\"1\"/>", 10000) << "</VornwellPreset>";
    writeFile ("g big.vclamp", big);

    VornClampAudioProcessor p;
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"),
               ".hidden|Alpha|Shown & Named||d broken|e empty file|upper|g big|preset 2|Preset 10");

    for (const auto& e : p.presets.entries)
        if (! e.isFactory)
        {
            EXPECT_EQ (e.category, "User");
            EXPECT_EQ (e.factoryIndex, -1);
            EXPECT_EQ (e.file.getParentDirectory(), presetFolder());
        }
}

TEST_F (PresetList, RefreshFindsTheCurrentPresetAgainByNameAndKind)
{
    writeFile ("Init.vclamp", presetDocument ("VornwellPreset", {}));
    writeFile ("Zed.vclamp", presetDocument ("VornwellPreset", {}));
    VornClampAudioProcessor p;
    auto& m = p.presets;

    // A current factory "Init" stays entry 0 although a user "Init" exists.
    m.refresh();
    EXPECT_EQ (m.currentIndex, 0);

    // A current user "Init" stays the user entry.
    m.currentIndex = indexOfUser (m, "Init");
    ASSERT_GT (m.currentIndex, 30);
    writeFile ("A first.vclamp", presetDocument ("VornwellPreset", {}));
    m.refresh();
    EXPECT_EQ (m.currentIndex, indexOfUser (m, "Init"));
    EXPECT_FALSE (m.entries[(size_t) m.currentIndex].isFactory);

    // The current user file goes away: entry 0 becomes current.
    m.currentIndex = indexOfUser (m, "Zed");
    ASSERT_TRUE (presetFolder().getChildFile ("Zed.vclamp").deleteFile());
    m.refresh();
    EXPECT_EQ (m.currentIndex, 0);
}

TEST_F (PresetList, TwoFilesShowingOneNameReselectTheFirstInSortedOrder)
{
    writeFile ("one.vclamp", "<VornwellPreset name=\"Same\"/>");
    writeFile ("two.vclamp", "<VornwellPreset name=\"Same\"/>");
    VornClampAudioProcessor p;
    auto& m = p.presets;
    ASSERT_EQ (m.entries.size(), 33u);

    m.currentIndex = 32; // two.vclamp
    ASSERT_EQ (m.entries[32].file.getFileName(), "two.vclamp");
    m.refresh();
    EXPECT_EQ (m.currentIndex, 31);
}

TEST_F (PresetList, HostileFilesAreListedByFileNameAndLoadNothing)
{
    const std::string valid = "<VornwellPreset plugin=\"Vornclamp\" name=\"Shown\"><PARAM id=\"input_1\" value=\"9\"/></VornwellPreset>";
    const struct { const char* file; std::string text; } files[] = {
        { "a dtd", "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><VornwellPreset name=\"&a;\"/>" },
        { "b quote in close tag", "<VornwellPreset name=\"x\"><b></b\">" + juce::String::repeatedString ("<a>", 80000).toStdString() },
        { "c lone lead byte", "<VornwellPreset name=\"x\">a\xf7" },
        { "d cut", valid.substr (0, valid.size() - 20) },
    };
    ASSERT_TRUE (presetFolder().createDirectory());
    for (const auto& f : files)
        ASSERT_TRUE (presetFolder().getChildFile (juce::String (f.file) + ".vclamp").replaceWithData (f.text.data(), f.text.size()));

    VornClampAudioProcessor p;
    auto& m = p.presets;
    ASSERT_EQ (m.entries.size(), 35u);
    EXPECT_EQ (userNames (m).joinIntoString ("|"), "a dtd|b quote in close tag|c lone lead byte|d cut");
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ (m.entries[i].name, m.factory[i].name);

    const float before = p.apvts.getParameter ("input_1")->getValue();
    for (int i = 31; i < 35; ++i)
        m.load (i);
    EXPECT_EQ (p.apvts.getParameter ("input_1")->getValue(), before);
    EXPECT_EQ (m.currentIndex, 0);
}

TEST_F (PresetList, DeeplyNestedFileIsListedWithoutHarm)
{
    // The largest nesting a file under the size limit can hold.
    const int open = (int) (vorn::PresetManager::maxPresetFileBytes / 3) - 10;
    const int closed = (int) (vorn::PresetManager::maxPresetFileBytes / 7) - 10;
    writeFile ("deep.vclamp", juce::String::repeatedString ("<a>", open));
    writeFile ("deep closed.vclamp", juce::String::repeatedString ("<a>", closed) + juce::String::repeatedString ("</a>", closed));

    VornClampAudioProcessor p;
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "deep|deep closed");
    p.presets.load (31);
    p.presets.load (32);
    EXPECT_EQ (p.presets.currentIndex, 0);
}

TEST_F (PresetList, FilesThatAreNoRegularFileAreListedWithoutBlocking)
{
    // A pipe would block a reader that opens it by name until a writer
    // comes; a device never ends. Both are listed by their file names.
    writeFile ("a real.vclamp", "<VornwellPreset name=\"Real\"/>");
    const auto pipe = presetFolder().getChildFile ("b pipe.vclamp");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presetFolder().getChildFile ("c device.vclamp"), true));
    ASSERT_TRUE (pipe.createSymbolicLink (presetFolder().getChildFile ("d link to pipe.vclamp"), true));

    VornClampAudioProcessor p;
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "Real|b pipe|c device|d link to pipe");

    const float before = p.apvts.getParameter ("input_1")->getValue();
    for (int i = 32; i < 35; ++i)
        p.presets.load (i);
    EXPECT_EQ (p.apvts.getParameter ("input_1")->getValue(), before);
}

TEST_F (PresetList, AFileIsReadAgainOnlyWhenItsSizeOrTimeChanged)
{
    const auto file = presetFolder().getChildFile ("a.vclamp");
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);
    writeFile ("a.vclamp", "<VornwellPreset name=\"First\"/>");
    ASSERT_TRUE (file.setLastModificationTime (longAgo));

    VornClampAudioProcessor p;
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "First");

    // Same size and time: the name it gave is kept without reading it.
    ASSERT_TRUE (file.replaceWithText ("<VornwellPreset name=\"Other\"/>"));
    ASSERT_TRUE (file.setLastModificationTime (longAgo));
    p.presets.refresh();
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "First");

    // Another time, or another size: read again.
    ASSERT_TRUE (file.setLastModificationTime (longAgo + juce::RelativeTime::seconds (5)));
    p.presets.refresh();
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "Other");

    ASSERT_TRUE (file.replaceWithText ("<VornwellPreset name=\"Longer name\"/>"));
    ASSERT_TRUE (file.setLastModificationTime (longAgo + juce::RelativeTime::seconds (5)));
    p.presets.refresh();
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "Longer name");

    // A file just written is read again on every refresh until its time has
    // passed, so that a change within the same second is never missed.
    ASSERT_TRUE (file.replaceWithText ("<VornwellPreset name=\"Fresh\"/>"));
    p.presets.refresh();
    ASSERT_TRUE (file.replaceWithText ("<VornwellPreset name=\"Again\"/>"));
    p.presets.refresh();
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "Again");

    // A name longer than a preset's name may be lists the file by its file name.
    writeFile ("a.vclamp", "<VornwellPreset name=\"" + juce::String::repeatedString ("n", 1025) + "\"/>");
    p.presets.refresh();
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "a");
}
