// What a careless or hostile host, or a damaged file, can hand the plug-in:
// chunks that are cut, flipped or built to harm the XML reader, preset files
// of the same kinds, process calls the buffers cannot hold, and values that
// are no legal normalised value. None may crash the process, and a state
// that was not written whole must change nothing.

#include "HostFixture.h"
#include "HostileChunks.h"
#include "StateChunk.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <unistd.h>

namespace vornhost
{
namespace
{
/** The framework's binary XML wrapper around a text, without its trailer. */
std::vector<char> wrapped (const std::string& text, int64_t lengthField = -1)
{
    // Builds an 8-byte header, the text and one zero byte, so "abc" gives 12 bytes: "VC2!", the
    // length 3 in the machine's byte order, "abc", 0. A negative lengthField writes the text's
    // real length; any other value is written as given, cut to 32 bits, so a header can claim more
    // text than follows.
    std::vector<char> chunk (8 + text.size() + 1, 0);
    std::memcpy (chunk.data(), "VC2!", 4);
    const auto length = (uint32_t) (lengthField < 0 ? (int64_t) text.size() : lengthField);
    std::memcpy (chunk.data() + 4, &length, 4);
    std::memcpy (chunk.data() + 8, text.data(), text.size());
    return chunk;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A temporary configuration folder, for the time of one test. */
class PrivateConfigHome
{
public:
    // mkdtemp fills in the six X's in place; if it fails, path is cleared and isValid reports
    // false. XDG_CONFIG_HOME is process-wide, so any instance created while this object lives
    // looks for user presets under the new folder.
    PrivateConfigHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        path = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vornclamp-hostile-XXXXXX";
        if (mkdtemp (path.data()) == nullptr)
            path.clear();
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", path.c_str(), 1);
    }

    // An earlier value that was empty or unset both end as unset. remove_all takes an error code
    // so that a failed cleanup cannot throw from a destructor.
    ~PrivateConfigHome()
    {
        if (previous.empty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    std::string presetFolder() const { return path + "/Vornwell/Vornclamp/Presets"; }

    // Creates the folder chain first; returns false if that fails or if the stream is bad after
    // writing, and writes the content byte for byte in binary mode.
    bool write (const std::string& fileName, const std::string& content) const
    {
        std::error_code error;
        std::filesystem::create_directories (presetFolder(), error);
        if (error)
            return false;
        std::ofstream out (presetFolder() + "/" + fileName, std::ios::binary);
        out << content;
        return out.good();
    }

    bool isValid() const { return ! path.empty(); }

private:
    std::string path, previous;
};
} // namespace

/** An instance with settings away from the defaults, so that a restore that
    resets anything shows in the saved state. */
class HostileInput : public PluginInstanceTest
{
protected:
    // Four settings off their defaults: a factory program, a moved knob, a switch turned off and
    // bypass on, so a restore that resets any of them changes the saved state. The pause before
    // saving lets the gang's copies land; otherwise original would be taken before the linked
    // units agree.
    void SetUp() override
    {
        PluginInstanceTest::SetUp();
        ASSERT_TRUE (host->setControllerValue (programId, 2.0 / 30.0)); // a factory preset
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("input_1"), 0.73));
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("power_2"), 0.0));
        ASSERT_TRUE (host->setControllerValue (bypassId, 1.0));
        // The gang copies the linked units' changes at its next ticks.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        original = host->componentState();
        ASSERT_EQ (stateProblems (original), "");
    }

    /** Restores chunk; the saved state afterwards. */
    std::vector<char> afterRestoring (const std::vector<char>& chunk)
    {
        // The restore's result is ignored on purpose: the test judges only by what the instance
        // saves afterwards.
        host->setComponentState (chunk);
        return host->componentState();
    }

    std::vector<char> original;
};

TEST_F (HostileInput, ChunksThatWereNotWrittenWholeChangeNothing)
{
    const auto text = chunkText (original);
    ASSERT_FALSE (text.empty());

    struct Case { const char* what; std::vector<char> chunk; };
    const Case cases[] = {
        { "internal DTD with a recursive entity",
          wrapped (declaration + "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><VornClamp presetName=\"&a;\"/>") },
        { "quote in a closing tag, then 87000 levels",
          wrapped (declaration + "<VornClamp><b></b\">" + repeated ("<a>", 87000)) },
        { "lone lead byte at the end", wrapped ("<VornClamp>a\xf7") },
        { "cut inside the root's start tag", std::vector<char> (original.begin(), original.begin() + 58) },
        { "length field beyond the data", wrapped (text.substr (0, 70), (int64_t) text.size()) },
        { "private-data size beyond the chunk", withPrivateDataSize (bytes (repeated ("\0", 0)), 1ull << 40) },
        { "private-data size of all ones", withPrivateDataSize (wrapped (text), ~0ull) },
        { "private-data size one too large",
          withPrivateDataSize (wrapped (text), (uint64_t) wrapped (text).size() - 7) },
        { "another plug-in's root", wrapped ("<OtherPlugin><PARAM id=\"input_1\" value=\"1\"/></OtherPlugin>") },
        { "empty", {} },
        { "magic only", bytes ("VC2!") },
        { "text after the root", wrapped (text + "<VornClamp/>") },
    };

    // Each case must leave the saved state byte-equal to original; a restore that changed even one
    // value, or reset to defaults, fails here.
    for (const auto& c : cases)
        EXPECT_EQ (afterRestoring (c.chunk), original) << c.what;
}

TEST_F (HostileInput, TruncationsAndByteFlipsNeverCrashAndLeaveALegalState)
{
    // Cut at every length through the start of the chunk: never whole.
    const auto limit = std::min<size_t> (original.size() - 1, 400);
    // Every prefix is shorter than the whole state, so none is whole and each must change nothing;
    // with a 300-byte state the lengths run from 0 to 299. ASSERT stops at the first bad length so
    // later cuts do not pile up failures.
    for (size_t length = 0; length <= limit; ++length)
        ASSERT_EQ (afterRestoring ({ original.begin(), original.begin() + (std::ptrdiff_t) length }), original)
            << "cut at " << length;

    // Flipped bytes may still make a whole chunk of legal values, which
    // then counts; whatever was restored, the saved state stays legal.
    std::mt19937 random (20261216);
    // Positions span the whole state, trailer included, and 1 to 3 bits flip per trial; the same
    // bit can be drawn twice and flip back.
    std::uniform_int_distribution<size_t> position (0, original.size() - 1);
    std::uniform_int_distribution<int> bit (0, 7), count (1, 3);

    for (int trial = 0; trial < 3000; ++trial)
    {
        auto mutated = original;
        for (int k = count (random); k > 0; --k)
            mutated[position (random)] ^= (char) (1 << bit (random));

        const auto saved = afterRestoring (mutated);
        ASSERT_EQ (stateProblems (saved), "") << "trial " << trial;
        // A mutation that took effect is undone so the next trial's instance starts from the
        // fixture's state again.
        if (saved != original)
            afterRestoring (original);
    }
}

TEST_F (HostileInput, RestoredStateHoldsOnlyLegalValuesForEveryParameter)
{
    const auto text = chunkText (original);
    // Returns the whole attribute pair, such as id="input_1" value="0.73", exactly as original
    // wrote it, so replaced and without can find and swap it as one piece of text.
    const auto valueOf = [&text] (const std::string& id)
    {
        const auto key = "id=\"" + id + "\" value=\"";
        const auto from = text.find (key) + key.size();
        return "id=\"" + id + "\" value=\"" + text.substr (from, text.find ('"', from) - from) + "\"";
    };
    const auto replaced = [&] (const std::string& id, const std::string& entry)
    {
        auto t = text;
        const auto old = valueOf (id);
        return t.replace (t.find (old), old.size(), entry);
    };
    const auto without = [&] (const std::string& id)
    {
        auto t = text;
        // Searches backwards from the entry's attributes to the "<PARAM" that opens its element,
        // then erases through the following "/>", so the whole element goes.
        const auto from = t.rfind ("<PARAM", t.find (valueOf (id)));
        return t.erase (from, t.find ("/>", from) + 2 - from);
    };
    // Extra entries are inserted just before the root's closing tag, so they stay inside the root
    // element.
    const auto closing = text.rfind ("</VornClamp>");

    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "nan", replaced ("input_1", "id=\"input_1\" value=\"nan\"") },
        { "inf", replaced ("attack_1", "id=\"attack_1\" value=\"inf\"") },
        { "negative switch", replaced ("power_1", "id=\"power_1\" value=\"-1\"") },
        { "no number", replaced ("ratio_2", "id=\"ratio_2\" value=\"abc\"") },
        { "far above range", replaced ("output_2", "id=\"output_2\" value=\"1e9\"") },
        { "between choice steps", replaced ("audio_1", "id=\"audio_1\" value=\"2.5\"") },
        { "no value", replaced ("release_2", "id=\"release_2\"") },
        { "entries missing", without ("input_2") },
        { "unknown entries", text.substr (0, closing) + repeated ("<PARAM id=\"ghost\" value=\"1\"/><junk/>", 100)
                                 + text.substr (closing) },
        { "the same entry twice", text.substr (0, closing) + "<PARAM id=\"input_1\" value=\"nan\"/>" + text.substr (closing) },
    };

    for (const auto& c : cases)
    {
        // Each damaged text must restore to a legal state. The size bound of 16 bytes over
        // original means a restore cannot keep the 100 unknown entries; afterwards original is
        // restored so each case starts from the same values.
        const auto saved = afterRestoring (withChunkText (original, c.text));
        EXPECT_EQ (stateProblems (saved), "") << c.what << "\n" << chunkText (saved);
        EXPECT_LE (saved.size(), original.size() + 16) << c.what;
        afterRestoring (original);
    }
}

TEST_F (HostileInput, AWholeLegalChunkIsSavedAgainAsItCame)
{
    // Root properties in another order than this instance set them, as the
    // editor opened before a preset was chosen would leave them.
    const auto chunk = withRootAttributes (original, "uiScale=\"0.625\" ");

    // The chunk differs from original only in the extra uiScale attribute at the front of the
    // root; the text is compared first so a failure prints readable XML before the byte
    // comparison.
    EXPECT_EQ (chunkText (afterRestoring (chunk)), chunkText (chunk));
    EXPECT_EQ (afterRestoring (chunk), chunk);
}

TEST_F (HostileInput, HostileUserPresetFilesAreListedAndTheFactoryListStays)
{
    // The folder must be in place before the instance is created, so that its user-preset scan
    // reads these files.
    PrivateConfigHome home;
    ASSERT_TRUE (home.isValid());
    ASSERT_TRUE (home.write ("dtd.vclamp", "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><VornwellPreset name=\"&a;\"/>"));
    ASSERT_TRUE (home.write ("quote.vclamp", "<VornwellPreset><b></b\">" + repeated ("<a>", 87000)));
    ASSERT_TRUE (home.write ("lead.vclamp", "<VornwellPreset name=\"x\">a\xf7"));

    Vst3PluginHost fresh (module);
    std::string error;
    ASSERT_TRUE (fresh.create (error)) << error;
    // Program count and state are the checks: the hostile files must neither add to nor shrink the
    // program list, nor leave an illegal state.
    EXPECT_EQ (fresh.programNames().size(), 31u);
    EXPECT_EQ (stateProblems (fresh.componentState()), "");
}

//==============================================================================
/** Buffers of the host's own making, of any size, for calls that the host
    class would refuse to make. */
struct ForeignBlock
{
    // Six channels of at least one sample each, all at level, so a zero or negative count still
    // has storage. Output channels start at level rather than zero, so a check for silence fails
    // if the plug-in leaves them untouched. buses point into pointers, so nulling a pointer later
    // changes what the plug-in receives.
    explicit ForeignBlock (int32 numSamples, float level = 0.5f)
        : storage (6, std::vector<float> ((size_t) std::max (numSamples, 1), level))
    {
        for (size_t c = 0; c < 6; ++c)
            pointers[c] = storage[c].data();
        // main in, side-chain, main out
        for (int b = 0; b < 3; ++b)
        {
            buses[b].numChannels = 2;
            buses[b].silenceFlags = 0;
            buses[b].channelBuffers32 = pointers + 2 * b;
        }
    }

    // Overrides only the buses and sample count of the host-made data: buses 0 and 1 as the two
    // inputs, bus 2 as the one output.
    void point (Vst::ProcessData& data, int32 numSamples)
    {
        data.numSamples = numSamples;
        data.numInputs = 2;
        data.inputs = buses;
        data.numOutputs = 1;
        data.outputs = buses + 2;
    }

    // Reads only channels 4 and 5, the main output; with limit 0 every sample must be exactly
    // silent. numSamples must not exceed the storage length.
    bool outputIsFiniteAndAtMost (float limit, int32 numSamples) const
    {
        for (size_t c = 4; c < 6; ++c)
            for (int32 i = 0; i < numSamples; ++i)
                if (! std::isfinite (storage[c][(size_t) i]) || std::abs (storage[c][(size_t) i]) > limit)
                    return false;
        return true;
    }

    std::vector<std::vector<float>> storage;
    float* pointers[6] {};
    Vst::AudioBusBuffers buses[3] {};
};

TEST_F (HostileInput, ProcessCallsTheBuffersCannotHoldAreRefusedWithSilence)
{
    struct Case { int32 announced, block; };
    // Each block is larger than the announced maximum; announced values of 0 and -1 may themselves
    // be refused, and the setup result is not checked.
    const Case cases[] = { { 512, 513 }, { 512, 1024 }, { 512, 4096 }, { 512, 65536 }, { 64, 4095 },
                           { 1, 256 }, { 1, 512 }, { 0, 256 }, { -1, 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.announced) + " then " + std::to_string (c.block));
        host->stopProcessing();
        host->setupProcessing (48000.0, c.announced);
        ASSERT_TRUE (host->setActive (true));
        ASSERT_TRUE (host->setProcessing (true));

        for (int repeat = 0; repeat < 3; ++repeat)
        {
            // A fresh block each time, so output left over from an earlier call cannot pass for
            // silence.
            ForeignBlock block (c.block);
            auto data = host->blockData (c.block);
            block.point (data, c.block);
            host->processRaw (data);
            EXPECT_TRUE (block.outputIsFiniteAndAtMost (0.0f, c.block));
        }
    }

    // Afterwards the instance still processes a legal block.
    host->stopProcessing();
    // After the refused calls, a legal 512-sample set-up must still produce a finite, audible
    // sine.
    ASSERT_TRUE (host->startProcessing (48000.0, 512));
    const auto stats = runBlocks (*host, 40, 512, sineSource (1000.0, 0.5, 48000.0), 20);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_GT (stats.rms(), 0.01);
    EXPECT_EQ (stateProblems (host->componentState()), "");
}

TEST_F (HostileInput, ProcessCallsWithMissingOrNegativeBuffersAreRefused)
{
    ASSERT_TRUE (host->startProcessing (48000.0, 512));

    struct Case { const char* what; std::function<void (Vst::ProcessData&, ForeignBlock&)> spoil; };
    const Case cases[] = {
        { "negative sample count", [] (Vst::ProcessData& d, ForeignBlock&) { d.numSamples = -512; } },
        { "no input buses", [] (Vst::ProcessData& d, ForeignBlock&) { d.inputs = nullptr; } },
        { "no output buses", [] (Vst::ProcessData& d, ForeignBlock&) { d.outputs = nullptr; } },
        { "a missing input channel", [] (Vst::ProcessData&, ForeignBlock& b) { b.pointers[1] = nullptr; } },
        { "a missing output channel", [] (Vst::ProcessData&, ForeignBlock& b) { b.pointers[5] = nullptr; } },
        { "negative channel count", [] (Vst::ProcessData&, ForeignBlock& b) { b.buses[0].numChannels = -2; } },
        { "negative bus count", [] (Vst::ProcessData& d, ForeignBlock&) { d.numInputs = -1; } },
    };

    for (const auto& c : cases)
    {
        ForeignBlock block (512);
        auto data = host->blockData (512);
        block.point (data, 512);
        c.spoil (data, block);
        // Each spoiled call must return something other than kResultTrue. Output is checked only
        // where the plug-in can reach it; with a negative count the 0.5 limit lets the untouched
        // prefill pass but still demands finite samples.
        EXPECT_NE (host->processRaw (data), Steinberg::kResultTrue) << c.what;
        // Output that can be reached is silenced; with no sample count, nothing is written.
        if (data.outputs != nullptr && block.pointers[5] != nullptr)
            EXPECT_TRUE (block.outputIsFiniteAndAtMost (data.numSamples < 0 ? 0.5f : 0.0f, 512)) << c.what;
    }

    const auto stats = runBlocks (*host, 20, 512, sineSource (1000.0, 0.5, 48000.0), 10);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms(), 0.01);
}

TEST_F (HostileInput, IllegalNormalisedValuesNeverReachTheState)
{
    ASSERT_TRUE (host->startProcessing (48000.0, 512));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    for (const double bad : { nan, inf, -inf, -0.5, 1.5, 1e300 })
    {
        SCOPED_TRACE (bad);
        ParameterChanges changes;
        for (const auto& p : expectedParameters)
            changes.set (hostIdOf (p.stringId), bad, 0);
        changes.set (bypassId, bad, 0);
        changes.set (programId, bad, 0);

        auto stats = runBlocks (*host, 1, 512, sineSource (1000.0, 0.5, 48000.0));
        host->process (512, &changes);
        // Ten normal blocks after the bad block must stay finite, so a bad value cannot get into
        // the processor's smoothing or filter state.
        stats = runBlocks (*host, 10, 512, sineSource (1000.0, 0.5, 48000.0));
        EXPECT_TRUE (stats.allFinite);

        // The same values through the controller, as an automation lane would send them.
        for (const auto& p : expectedParameters)
            host->setControllerValue (hostIdOf (p.stringId), bad);
        host->setControllerValue (programId, bad);

        for (const auto& p : expectedParameters)
        {
            const auto v = host->controllerValue (hostIdOf (p.stringId));
            // NaN fails both comparisons, so this check also catches a NaN stored by the
            // controller.
            EXPECT_TRUE (v >= 0.0 && v <= 1.0) << p.stringId << " " << v;
        }
        EXPECT_EQ (stateProblems (host->componentState()), "");
        stats = runBlocks (*host, 10, 512, sineSource (1000.0, 0.5, 48000.0));
        EXPECT_TRUE (stats.allFinite);
    }
}
} // namespace vornhost
