#include "PresetTestSupport.h"

#include "presets/PresetFolderCache.h"

#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>

using namespace presettest;

namespace
{
// How many preset files the process has opened to learn their names.
int filesRead() { return vorn::PresetFolderCache::shared().filesRead(); }

// Sets a file's modification (and access) time to the nanosecond; its
// status-change time moves on regardless.
void setTimes (const juce::File& file, timespec time)
{
    const timespec times[2] = { time, time };
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// Writes text over the file's content, keeping the file itself.
void rewriteInPlace (const juce::File& file, const std::string& text)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    ASSERT_TRUE (out.good());
}

std::string namedPreset (const std::string& name, float input)
{
    return "<VornwellPreset plugin=\"Vornclamp\" name=\"" + name + "\" version=\"1\"><PARAM id=\"input_1\" value=\""
           + juce::String (input, 1).toStdString() + "\"/></VornwellPreset>";
}

// Every listing made while it lives reads its files at the time it is
// given, in place of the file systems' clock; with a still time given too,
// every file's modification and status-change times read as that time, as
// on a file system whose clock has not moved since.
class ListingClock
{
public:
    explicit ListingClock (vorn::FileTime readAt, std::optional<vorn::FileTime> stillTime = {})
    {
        now = readAt;
        cache().setClock ([] { return now; });
        if (stillTime)
        {
            still = *stillTime;
            vorn::setFileStampFilter ([] (vorn::FileStamp& s) {
                s.modifiedSeconds = s.changedSeconds = still.seconds;
                s.modifiedNanoseconds = s.changedNanoseconds = still.nanoseconds;
            });
        }
    }

    ~ListingClock()
    {
        vorn::setFileStampFilter (nullptr);
        cache().setClock (nullptr);
    }

    void set (vorn::FileTime readAt) { now = readAt; }

private:
    static vorn::PresetFolderCache& cache() { return vorn::PresetFolderCache::shared(); }
    static inline vorn::FileTime now, still;
};

// time moved on (or back) by the given nanoseconds.
vorn::FileTime after (vorn::FileTime time, juce::int64 nanoseconds)
{
    auto total = time.nanoseconds + nanoseconds;
    auto seconds = time.seconds + total / 1'000'000'000;
    total %= 1'000'000'000;
    if (total < 0)
    {
        total += 1'000'000'000;
        --seconds;
    }
    return { seconds, total };
}

juce::StringArray userNames (const vorn::PresetManager& m)
{
    juce::StringArray names;
    for (const auto& e : m.entries)
        if (! e.isFactory)
            names.add (e.name);
    return names;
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
    // comes; a device never ends. Both are listed by their file names, and
    // so is a link to nothing; none of them is opened to be listed.
    writeFile ("a real.vclamp", "<VornwellPreset name=\"Real\"/>");
    const auto pipe = presetFolder().getChildFile ("b pipe.vclamp");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presetFolder().getChildFile ("c device.vclamp"), true));
    ASSERT_TRUE (pipe.createSymbolicLink (presetFolder().getChildFile ("d link to pipe.vclamp"), true));
    ASSERT_TRUE (presetFolder().getChildFile ("gone").createSymbolicLink (presetFolder().getChildFile ("e link to nothing.vclamp"), true));

    const int before = filesRead();
    VornClampAudioProcessor p;
    EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), "Real|b pipe|c device|d link to pipe|e link to nothing");
    EXPECT_EQ (filesRead() - before, 1);

    const float value = p.apvts.getParameter ("input_1")->getValue();
    for (int i = 32; i < 36; ++i)
        p.presets.load (i);
    EXPECT_EQ (p.apvts.getParameter ("input_1")->getValue(), value);
}

TEST_F (PresetList, AFileIsReadAgainWhenItChangesEvenWithinItsStampsTime)
{
    // Each change keeps the size where the text allows; the modification
    // time is then set back to the second, or the nanosecond, it had.
    enum class Write { inPlace, byRename };
    enum class Time { kept, sameSecond, sameNanosecond };
    const struct { const char* what; std::string text; Write write; Time time; const char* listed; } cases[] = {
        { "rewritten in place, same second", namedPreset ("Other", 1.0f), Write::inPlace, Time::sameSecond, "Other" },
        { "rewritten in place, same nanosecond", namedPreset ("Other", 1.0f), Write::inPlace, Time::sameNanosecond, "Other" },
        { "replaced by a rename, same nanosecond", namedPreset ("Other", 1.0f), Write::byRename, Time::sameNanosecond, "Other" },
        { "replaced by a longer file", namedPreset ("Longer name", 1.0f), Write::byRename, Time::kept, "Longer name" },
        { "a name longer than a preset's may be", namedPreset (std::string (1025, 'n'), 1.0f), Write::byRename, Time::kept, "a" },
    };
    const timespec stamped { 1700000000, 250000000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (presetFolder().deleteRecursively());
        const auto file = presetFolder().getChildFile ("a.vclamp");
        writeFile ("a.vclamp", namedPreset ("First", 1.0f));
        setTimes (file, stamped);

        VornClampAudioProcessor p;
        ASSERT_EQ (userNames (p.presets).joinIntoString ("|"), "First");

        if (c.write == Write::inPlace)
            rewriteInPlace (file, c.text);
        else
            writeFile ("a.vclamp", c.text);

        if (c.time == Time::sameSecond)
            setTimes (file, { stamped.tv_sec, 750000000 });
        else if (c.time == Time::sameNanosecond)
            setTimes (file, stamped);

        p.presets.refresh();
        EXPECT_EQ (userNames (p.presets).joinIntoString ("|"), c.listed);
    }
}

TEST_F (PresetList, AFileRewrittenWithinOneTickOfTheFileClockIsReadAgainUntilItsChangeIsOld)
{
    // The file system's clock stands still: a rewrite of the same size keeps
    // every part of the stamp, and only the moment the list read the file
    // tells whether its stamp can be trusted.
    constexpr auto margin = vorn::changeMarginNanoseconds;
    constexpr auto wholeSecondsMargin = vorn::wholeSecondsChangeMarginNanoseconds;
    const vorn::FileTime inTick { 1700000000, 250000000 }, wholeSecond { 1700000000, 0 };
    const struct { const char* what; vorn::FileTime changed; juce::int64 readAfter; bool readAgain; } cases[] = {
        { "read in the tick it changed in", inTick, 0, true },
        { "read a margin after it changed", inTick, margin, true },
        { "read just over a margin after it changed", inTick, margin + 1, false },
        { "changed ahead of the clock", inTick, -1'000'000'000, true },
        { "whole seconds, read two seconds after", wholeSecond, 2'000'000'000, true },
        { "whole seconds, read just over two seconds and a margin after", wholeSecond, wholeSecondsMargin + 1, false },
    };

    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each row a file of its own name: the one before may have left its
        // file remembered under the same still stamp.
        ASSERT_TRUE (presetFolder().deleteRecursively());
        const auto fileName = "row " + juce::String (++row) + ".vclamp";
        writeFile (fileName, namedPreset ("Alpha", 3.0f));
        ListingClock clock (after (c.changed, c.readAfter), c.changed);

        VornClampAudioProcessor p;
        auto& m = p.presets;
        ASSERT_EQ (userNames (m).joinIntoString ("|"), "Alpha");

        rewriteInPlace (presetFolder().getChildFile (fileName), namedPreset ("Bravo", 7.0f));
        int reads = filesRead();
        m.refresh();

        if (! c.readAgain)
        {
            // Trusted: on a real file system a change this long after the
            // last would have moved the stamp's times.
            EXPECT_EQ (filesRead() - reads, 0);
            continue;
        }

        EXPECT_EQ (filesRead() - reads, 1);
        ASSERT_EQ (userNames (m).joinIntoString ("|"), "Bravo");
        m.load (indexOfUser (m, "Bravo"));
        EXPECT_EQ (plain (p, "input_1"), 7.0f);
        EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Bravo");

        // Read once more when the change has become old, then trusted.
        clock.set (after (c.changed, wholeSecondsMargin + 1));
        for (const int expected : { 1, 0 })
        {
            reads = filesRead();
            m.refresh();
            EXPECT_EQ (filesRead() - reads, expected);
            EXPECT_EQ (userNames (m).joinIntoString ("|"), "Bravo");
        }
    }
}

TEST_F (PresetList, FilesSwappedByRenameGiveEachItsOwnNameAndValues)
{
    // Two files of one size and one modification time trade places.
    const auto one = presetFolder().getChildFile ("one.vclamp");
    const auto two = presetFolder().getChildFile ("two.vclamp");
    writeFile ("one.vclamp", namedPreset ("Alpha", 3.0f));
    writeFile ("two.vclamp", namedPreset ("Bravo", 7.0f));
    const timespec stamped { 1700000000, 0 };
    setTimes (one, stamped);
    setTimes (two, stamped);

    VornClampAudioProcessor p;
    auto& m = p.presets;
    ASSERT_EQ (userNames (m).joinIntoString ("|"), "Alpha|Bravo");

    const auto aside = presetFolder().getChildFile ("aside");
    ASSERT_TRUE (one.moveFileTo (aside));
    ASSERT_TRUE (two.moveFileTo (one));
    ASSERT_TRUE (aside.moveFileTo (two));

    m.refresh();
    EXPECT_EQ (userNames (m).joinIntoString ("|"), "Bravo|Alpha");

    m.load (indexOfUser (m, "Alpha"));
    EXPECT_EQ (plain (p, "input_1"), 3.0f);
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Alpha");
}

TEST_F (PresetList, AnUnchangedFolderIsReadOnceByAllInstances)
{
    // Files of every kind the list names by their file names, dated ahead,
    // beside ordinary ones: once listed, none is read again, by this
    // instance or by another. They are listed an hour after they were
    // written, as a user's presets are.
    const ListingClock clock (after (vorn::fileSystemTimeNow(), 3'600'000'000'000));
    writeFile ("a.vclamp", namedPreset ("Ahead", 1.0f));
    writeFile ("b.vclamp", namedPreset ("Now", 2.0f));
    writeFile ("c broken.vclamp", "this is <not xml");
    ASSERT_TRUE (presetFolder().getChildFile ("d empty.vclamp").create().wasOk());
    writeFile ("e no name.vclamp", "<VornwellPreset/>");
    const auto ahead = juce::Time::getCurrentTime() + juce::RelativeTime::days (400);
    for (const char* name : { "a.vclamp", "c broken.vclamp", "d empty.vclamp" })
        setTimes (presetFolder().getChildFile (name), { (time_t) (ahead.toMilliseconds() / 1000), 0 });

    const int before = filesRead();
    VornClampAudioProcessor first;
    const auto names = userNames (first.presets).joinIntoString ("|");
    ASSERT_EQ (names, "Ahead|Now|c broken|d empty|e no name");
    ASSERT_EQ (filesRead() - before, 5);

    const struct { const char* what; std::function<juce::String()> list; } next[] = {
        { "a refresh", [&] { first.presets.refresh(); return userNames (first.presets).joinIntoString ("|"); } },
        { "a state restore", [&] {
              juce::MemoryBlock state;
              first.getStateInformation (state);
              first.setStateInformation (state.getData(), (int) state.getSize());
              return userNames (first.presets).joinIntoString ("|"); } },
        { "another instance", [] { VornClampAudioProcessor second; return userNames (second.presets).joinIntoString ("|"); } },
    };

    for (const auto& n : next)
    {
        SCOPED_TRACE (n.what);
        const int reads = filesRead();
        EXPECT_EQ (n.list(), names);
        EXPECT_EQ (filesRead() - reads, 0);
    }
}
