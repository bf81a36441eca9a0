#include "PresetTestSupport.h"

using namespace presettest;
using Tick = vorn::ChannelGangTickAccess;

namespace
{
juce::File fixture (const char* name) { return juce::File (VORNCLAMP_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name); }

juce::MemoryBlock stateOf (VornClampAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VornClampAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A chunk in the framework's layout: magic, length, text, zero byte.
juce::MemoryBlock chunk (const juce::String& text, juce::uint32 magic = 0x21324356, juce::int64 lengthOverride = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    const auto bytes = (juce::uint32) text.getNumBytesAsUTF8();
    out.writeInt ((int) (lengthOverride >= 0 ? (juce::uint32) lengthOverride : bytes));
    out.write (text.toRawUTF8(), bytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The state text of a processor, edited by the given function.
juce::String stateText (VornClampAudioProcessor& p, const std::function<void (juce::XmlElement&)>& edit = {})
{
    auto xml = p.apvts.copyState().createXml();
    if (edit)
        edit (*xml);
    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

void removeChild (juce::XmlElement& root, const char* id)
{
    if (auto* child = root.getChildByAttribute ("id", id))
        root.removeChildElement (child, true);
}

// Everything a restore may change.
struct Observed
{
    std::map<juce::String, float> values;
    juce::String presetName, presetIsUser, uiScale;
    int currentIndex;
    std::vector<std::pair<juce::String, float>> snapshot;

    explicit Observed (VornClampAudioProcessor& p)
        : values (allValues (p)),
          presetName (p.apvts.state.getProperty ("presetName", "<none>").toString()),
          presetIsUser (p.apvts.state.getProperty ("presetIsUser", "<none>").toString()),
          uiScale (p.apvts.state.getProperty ("uiScale", "<none>").toString()),
          currentIndex (p.presets.currentIndex),
          snapshot (p.presets.snapshot)
    {
    }

    bool operator== (const Observed& o) const
    {
        return values == o.values && presetName == o.presetName && presetIsUser == o.presetIsUser
               && uiScale == o.uiScale && currentIndex == o.currentIndex && snapshot == o.snapshot;
    }
};

void setEveryParameterAwayFromItsDefault (VornClampAudioProcessor& p)
{
    const float plainValues[] = { 7.25f, 1.5f, 8.0f, 2.5f, 7, 3, 5, 1, 0, 1 };
    for (int unit = 0; unit < 2; ++unit)
        for (int i = 0; i < VornClampAudioProcessor::numUnitParams; ++i)
            setPlain (p, VornClampAudioProcessor::pid (VornClampAudioProcessor::unitParams[i], unit),
                      unit == 0 ? plainValues[i] : (i < 4 ? plainValues[i] - 1.0f : plainValues[i]));
    setPlain (p, "ratio_2", 2.0f);
    setPlain (p, "link", 0.0f);
    setPlain (p, "imageLink", 0.0f);
    setPlain (p, "scExternal", 1.0f);
    setPlain (p, "stereoLink", 0.0f);
}
} // namespace

class HostState : public PresetFolderTest {};

TEST_F (HostState, ChunkIsTheFrameworkWrapperAroundOneLineOfXml)
{
    VornClampAudioProcessor p;
    const auto block = stateOf (p);
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ ((juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VornClamp>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // A fresh processor has none of the root properties; it has all 24 entries.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 24);
}

TEST_F (HostState, RoundTripRestoresValuesPropertiesAndCurrentPreset)
{
    VornClampAudioProcessor source;
    setEveryParameterAwayFromItsDefault (source);
    source.presets.saveUser ("Round Trip");
    source.apvts.state.setProperty ("uiScale", 0.8125, nullptr);
    setPlain (source, "input_1", 3.0f); // modified after the save

    const auto block = stateOf (source);
    EXPECT_EQ (stateOf (source), block); // saving changes nothing

    VornClampAudioProcessor restored;
    restore (restored, block);

    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_EQ (restored.apvts.state.getProperty ("presetName").toString(), "Round Trip");
    EXPECT_TRUE ((bool) restored.apvts.state.getProperty ("presetIsUser"));
    EXPECT_EQ ((double) restored.apvts.state.getProperty ("uiScale"), 0.8125);
    EXPECT_EQ (restored.presets.currentIndex, source.presets.currentIndex);
    EXPECT_EQ (restored.presets.entries[(size_t) restored.presets.currentIndex].name, "Round Trip");
    EXPECT_EQ (restored.getCurrentProgram(), 0);
    EXPECT_EQ (Tick::suspendCount (*restored.gang), 0);

    // The restored values are the new reference for the modified mark.
    for (const auto& [id, value] : restored.presets.snapshot)
        EXPECT_EQ (value, param (restored, id).getValue()) << id;
}

// Run once by hand (--gtest_also_run_disabled_tests) to write the stored
// chunk; the test below keeps reading it, so format changes are noticed.
TEST_F (HostState, DISABLED_WriteStoredChunk)
{
    VornClampAudioProcessor p;
    p.presets.load (4); // Snare Fat
    setPlain (p, "input_1", 7.25f);
    setPlain (p, "power_2", 0.0f);
    setPlain (p, "scExternal", 1.0f);
    setPlain (p, "bypass_2", 1.0f);
    p.apvts.state.setProperty ("uiScale", 0.75, nullptr);
    const auto block = stateOf (p);
    ASSERT_TRUE (fixture ("host-state.chunk").replaceWithData (block.getData(), block.getSize()));
}

TEST_F (HostState, StoredChunkRestores)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (fixture ("host-state.chunk").loadFileAsData (block));

    VornClampAudioProcessor p;
    restore (p, block);

    const std::pair<const char*, float> expected[] = {
        { "input_1", 7.25f }, { "attack_1", 3 }, { "release_1", 2 }, { "output_1", 4 }, { "ratio_1", 5 },
        { "detector_1", 1 }, { "audio_1", 4 }, { "bypass_1", 0 }, { "power_1", 1 }, { "british_1", 0 },
        { "input_2", 6.5f }, { "attack_2", 3 }, { "release_2", 2 }, { "output_2", 4 }, { "ratio_2", 5 },
        { "detector_2", 1 }, { "audio_2", 4 }, { "bypass_2", 1 }, { "power_2", 0 }, { "british_2", 0 },
        { "link", 1 }, { "imageLink", 1 }, { "scExternal", 1 }, { "stereoLink", 1 },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (plain (p, id), value, 1e-5f) << id;

    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Snare Fat");
    EXPECT_FALSE ((bool) p.apvts.state.getProperty ("presetIsUser"));
    EXPECT_EQ ((double) p.apvts.state.getProperty ("uiScale"), 0.75);
    EXPECT_EQ (p.presets.currentIndex, 4);
    EXPECT_EQ (p.getCurrentProgram(), 4);
}

TEST_F (HostState, ForeignAndBrokenChunksChangeNothing)
{
    VornClampAudioProcessor donor;
    setEveryParameterAwayFromItsDefault (donor);
    const auto good = stateText (donor);
    const auto goodBytes = (juce::int64) good.getNumBytesAsUTF8();

    auto truncatedMagic = chunk (good);
    truncatedMagic.setSize (8);

    struct Case { const char* what; juce::MemoryBlock data; };
    const Case cases[] = {
        { "empty", {} },
        { "magic and length only", truncatedMagic },
        { "nine bytes", chunk ("") },
        { "other magic", chunk (good, 0x21324357) },
        { "length zero", chunk (good, 0x21324356, 0) },
        { "length negative", chunk (good, 0x21324356, 0xffffffffu) },
        { "length beyond the data of a cut document", chunk (good.substring (0, good.length() / 2), 0x21324356, goodBytes) },
        { "not xml", chunk ("VornClamp: yes please") },
        { "other root", chunk (good.replace ("VornClamp", "OtherPlugin")) },
        { "root only differs by a prefix", chunk (good.replace ("<VornClamp", "<x:VornClamp").replace ("</VornClamp", "</x:VornClamp")) },
        { "nested too deeply", chunk ("<VornClamp>" + juce::String::repeatedString ("<a>", 200000)) },
        { "nested too deeply, closed", chunk ("<VornClamp>" + juce::String::repeatedString ("<a x='>'>", 20000) + juce::String::repeatedString ("</a>", 20000) + "</VornClamp>") },
        { "raw xml without wrapper", [&] { juce::MemoryBlock b; b.append (good.toRawUTF8(), good.getNumBytesAsUTF8()); return b; }() },
    };

    VornClampAudioProcessor p;
    p.presets.load (9);
    setPlain (p, "attack_1", 9.0f);
    const Observed before (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (p, c.data);
        EXPECT_TRUE (Observed (p) == before);
        EXPECT_EQ (Tick::suspendCount (*p.gang), 0);
    }
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, -5);
    EXPECT_TRUE (Observed (p) == before);

    // A length beyond the data is cut at the end; a whole document then loads.
    restore (p, chunk (good, 0x21324356, goodBytes + 1000));
    EXPECT_EQ (allValues (p), allValues (donor));
}

TEST_F (HostState, AChunkLargerThanAnyStateIsRefusedWhole)
{
    VornClampAudioProcessor donor;
    setEveryParameterAwayFromItsDefault (donor);
    const auto paddedTo = [good = chunk (stateText (donor))] (size_t size)
    {
        auto block = good;
        block.setSize (size, true); // zeros after the wrapper's own
        return block;
    };

    VornClampAudioProcessor p;
    const Observed before (p);
    const auto beyond = paddedTo (VornClampAudioProcessor::maxStateBytes + 1);
    EXPECT_FALSE (p.restoreState (beyond.getData(), (int) beyond.getSize()));
    EXPECT_TRUE (Observed (p) == before);

    const auto within = paddedTo (VornClampAudioProcessor::maxStateBytes);
    EXPECT_TRUE (p.restoreState (within.getData(), (int) within.getSize()));
    EXPECT_EQ (allValues (p), allValues (donor));
}

TEST_F (HostState, RandomlyMutatedChunksNeverCrashAndOnlyOwnChunksChangeState)
{
    VornClampAudioProcessor donor;
    setEveryParameterAwayFromItsDefault (donor);
    donor.apvts.state.setProperty ("presetName", "Snare Fat", nullptr);
    donor.apvts.state.setProperty ("presetIsUser", false, nullptr);
    const auto valid = stateOf (donor);

    VornClampAudioProcessor p;
    const auto base = stateOf (p);
    juce::Random random (20240611);
    int accepted = 0;

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock m (valid);
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits && m.getSize() > 0; ++e)
        {
            auto* bytes = static_cast<juce::uint8*> (m.getData());
            const auto size = (int) m.getSize();
            // Most edits hit the wrapper and the first part of the text, where they matter most.
            const int at = random.nextBool() ? random.nextInt (juce::jmin (size, 64)) : random.nextInt (size);
            switch (random.nextInt (5))
            {
                case 0: bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                case 1: bytes[at] = (juce::uint8) random.nextInt (256); break;
                case 2: m.setSize ((size_t) at); break;
                case 3: m.insert ("<\"&>\0"+ random.nextInt (5), 1, (size_t) at); break;
                default: m.removeSection ((size_t) at, (size_t) random.nextInt (16)); break;
            }
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (m.getData(), (int) m.getSize());
        const bool ownChunk = xml != nullptr && xml->hasTagName ("VornClamp");
        const Observed before (p);

        restore (p, m);

        ASSERT_EQ (Tick::suspendCount (*p.gang), 0) << round;
        ASSERT_TRUE (juce::isPositiveAndBelow (p.presets.currentIndex, (int) p.presets.entries.size()));
        for (const auto& [id, value] : allValues (p))
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << round << " " << id;

        if (! ownChunk)
        {
            ASSERT_TRUE (Observed (p) == before) << "round " << round;
            continue;
        }

        ++accepted;
        restore (p, base);
    }

    // Both kinds of outcome occurred.
    EXPECT_GT (accepted, 100);
    EXPECT_LT (accepted, 2900);
}

TEST_F (HostState, StereoLinkFollowsImageLinkOnlyWhenTheChunkHasNoStereoLink)
{
    struct Case { bool hasStereoLink; float stereoLinkInChunk, imageLink, stereoLinkAfter; };
    const Case cases[] = {
        { false, 0, 1, 1 },
        { false, 1, 0, 0 },
        { true, 0, 1, 0 },
        { true, 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        VornClampAudioProcessor donor;
        setPlain (donor, "imageLink", c.imageLink);
        setPlain (donor, "stereoLink", c.stereoLinkInChunk);
        const auto text = stateText (donor, [&] (juce::XmlElement& root) { if (! c.hasStereoLink) removeChild (root, "stereoLink"); });

        VornClampAudioProcessor p;
        setPlain (p, "stereoLink", 1.0f - c.stereoLinkAfter);
        restore (p, chunk (text));
        EXPECT_EQ (plain (p, "stereoLink"), c.stereoLinkAfter) << c.hasStereoLink << c.imageLink;
        EXPECT_EQ (plain (p, "imageLink"), c.imageLink);
    }
}

TEST_F (HostState, ExcludedParametersAreRestoredAndEntriesWithoutANumberGoToDefaults)
{
    VornClampAudioProcessor donor;
    setPlain (donor, "power_1", 0.0f);
    setPlain (donor, "scExternal", 1.0f);
    const auto text = stateText (donor, [] (juce::XmlElement& root)
    {
        removeChild (root, "attack_1");
        root.getChildByAttribute ("id", "input_2")->setAttribute ("value", "nan");
        root.getChildByAttribute ("id", "release_2")->removeAttribute ("value");
    });

    VornClampAudioProcessor p;
    setPlain (p, "attack_1", 8.0f);
    setPlain (p, "input_2", 2.0f);
    setPlain (p, "release_2", 1.0f);
    restore (p, chunk (text));

    EXPECT_EQ (plain (p, "power_1"), 0.0f);
    EXPECT_EQ (plain (p, "scExternal"), 1.0f);
    // The framework's replaceState gives a parameter without an entry, or
    // without a value, its default; "nan" counts as no value.
    for (const auto* id : { "attack_1", "input_2", "release_2" })
        EXPECT_EQ (param (p, id).getValue(), param (p, id).getDefaultValue()) << id;
}

TEST_F (HostState, CurrentPresetIsFoundAgainByNameAndKind)
{
    writeFile ("Kick Punch.vclamp", "<VornwellPreset name=\"Kick Punch\"/>");

    struct Case { const char* name; const char* isUser; int expectedIndex; };
    const Case cases[] = {
        { "Kick Punch", "1", 31 },
        { "Kick Punch", "0", 2 },
        { "Kick Punch", nullptr, 2 },
        { "Gone Preset", "1", 0 },
        { "kick punch", "0", 0 },
        { nullptr, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        VornClampAudioProcessor donor;
        const auto text = stateText (donor, [&] (juce::XmlElement& root)
        {
            if (c.name != nullptr)
                root.setAttribute ("presetName", c.name);
            if (c.isUser != nullptr)
                root.setAttribute ("presetIsUser", c.isUser);
        });

        VornClampAudioProcessor p;
        p.presets.load (9);
        restore (p, chunk (text));
        EXPECT_EQ (p.presets.currentIndex, c.expectedIndex) << (c.name ? c.name : "-") << (c.isUser ? c.isUser : "-");
    }
}

TEST_F (HostState, RestoreWithLinkOnCopiesNothingBetweenTheUnits)
{
    VornClampAudioProcessor donor;
    setPlain (donor, "input_1", 2.0f);
    setPlain (donor, "input_2", 8.0f);
    setPlain (donor, "british_2", 1.0f);
    const auto block = stateOf (donor);

    VornClampAudioProcessor p;
    setPlain (p, "stereoLink", 0.0f);
    setPlain (p, "imageLink", 0.0f);
    Tick::tick (*p.gang);
    Tick::tick (*p.gang); // running, link off

    restore (p, block); // turns the link on
    for (int i = 0; i < 3; ++i)
        Tick::tick (*p.gang);

    EXPECT_EQ (plain (p, "stereoLink"), 1.0f);
    EXPECT_NEAR (plain (p, "input_1"), 2.0f, 1e-5f);
    EXPECT_NEAR (plain (p, "input_2"), 8.0f, 1e-5f);
    EXPECT_EQ (plain (p, "british_1"), 0.0f);
    EXPECT_EQ (plain (p, "british_2"), 1.0f);
}
