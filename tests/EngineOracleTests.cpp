// The production signal path against the plain evaluation of the formulas
// (EngineReference.h), sample for sample, over a table of settings.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace enginetest;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// One row of the settings table. Settings are applied before preparation and changes at block
// blocks/3. Channels is the width of the processed block, 1 or 2. Key channels only reach the
// signal path when scExternal reads on. Level is the peak passed to musicLike.
struct OracleCase
{
    // Also becomes the test's display name, with each non-alphanumeric character replaced by an
    // underscore and the row index appended.
    const char* name;
    Settings settings;         // before preparation
    Settings changes = {};     // applied after a third of the run
    int channels = 2;
    int sidechainChannels = 0; // key channels offered to the signal path
    float level = 0.5f;        // peak of the music-like input
};

// Sets each pair through setParam in list order. An empty list does nothing, which is why most
// rows have no mid-run change.
void apply (VornClampAudioProcessor& p, const Settings& s)
{
    for (const auto& [id, value] : s)
        setParam (p, id, value);
}

// Fields a row leaves out take the struct defaults: no changes, stereo, no key channels, level
// 0.5. "external on, no key" turns the switch on but offers 0 key channels, so the side-chain view
// stays empty.
const OracleCase oracleCases[] = {
    { "defaults", {} },
    { "hot input", { { "input_1", 8.0f }, { "input_2", 8.0f } } },
    { "very hot into the limit", { { "input_1", 10.0f }, { "input_2", 9.5f } }, {}, 2, 0, 0.9f },
    { "1:1", { { "ratio_1", 0 }, { "ratio_2", 0 } } },
    { "2:1 unlinked", { { "ratio_1", 1 }, { "ratio_2", 1 }, { "link", 0 }, { "imageLink", 0 } } },
    { "3:1 detector link", { { "ratio_1", 2 }, { "ratio_2", 3 }, { "imageLink", 0 } } },
    { "10:1 Opto", { { "ratio_1", 5 }, { "ratio_2", 5 }, { "release_1", 0 }, { "release_2", 10 } } },
    { "20:1 fast", { { "ratio_1", 6 }, { "ratio_2", 6 }, { "attack_1", 0 }, { "release_1", 0 } } },
    { "Nuke", { { "ratio_1", 7 }, { "ratio_2", 7 }, { "input_1", 7 }, { "input_2", 7 } } },
    { "Nuke fastest release", { { "ratio_1", 7 }, { "ratio_2", 7 }, { "release_1", 0 }, { "release_2", 0 } } },
    { "British", { { "british_1", 1 }, { "british_2", 1 }, { "ratio_1", 0 }, { "ratio_2", 5 } } },
    { "British Nuke", { { "british_1", 1 }, { "ratio_1", 7 }, { "link", 0 }, { "imageLink", 0 } } },
    { "detector HP", { { "detector_1", 1 }, { "detector_2", 1 } } },
    { "detector 6K", { { "detector_1", 2 }, { "detector_2", 2 } } },
    { "detector HP + 6K", { { "detector_1", 3 }, { "detector_2", 3 } } },
    { "audio HP", { { "audio_1", 1 }, { "audio_2", 1 } } },
    { "Dist 2", { { "audio_1", 2 }, { "audio_2", 3 } } },
    { "Dist 3", { { "audio_1", 4 }, { "audio_2", 5 } } },
    { "most expensive, hot",
      { { "audio_1", 5 }, { "audio_2", 5 }, { "detector_1", 3 }, { "detector_2", 3 }, { "ratio_1", 7 }, { "ratio_2", 7 },
        { "input_1", 7 }, { "input_2", 7 } } },
    { "bypassed", { { "bypass_1", 1 }, { "bypass_2", 1 } } },
    { "unit 1 powered off, linked", { { "power_1", 0 }, { "imageLink", 0 } } },
    { "mono", {}, {}, 1 },
    { "mono Opto", { { "ratio_1", 5 } }, {}, 1 },
    { "external key, stereo", { { "scExternal", 1 } }, {}, 2, 2 },
    { "external key, mono feeds both", { { "scExternal", 1 }, { "detector_1", 3 } }, {}, 2, 1 },
    { "external on, no key", { { "scExternal", 1 } } },
    { "changes: knobs", {}, { { "input_1", 7.5f }, { "output_1", 2.0f }, { "output_2", 0.0005f }, { "attack_2", 9 } } },
    { "changes: bypass and power", {}, { { "bypass_1", 1 }, { "power_2", 0 } } },
    { "changes: back on", { { "bypass_1", 1 }, { "power_2", 0 } }, { { "bypass_1", 0 }, { "power_2", 1 } } },
    { "changes: ratio and modes",
      {}, { { "ratio_1", 7 }, { "ratio_2", 5 }, { "audio_1", 4 }, { "detector_2", 3 }, { "british_2", 1 } } },
    { "changes: links off", {}, { { "imageLink", 0 }, { "link", 0 } } },
};

// An empty fixture whose only role is to carry an OracleCase to each instantiated test.
class ProductionMatchesReference : public testing::TestWithParam<OracleCase>
{
};

// Runs 36 blocks through processCore and through reference::Compressor on identical input, then
// compares every output sample within 1e-6 and all three meters of both units after each block.
TEST_P (ProductionMatchesReference, EverySampleAndMeter)
{
    const auto& c = GetParam();
    const double hostRate = 48000.0;
    // A 512-sample host block at 4x oversampling gives n = 2048 samples per processCore call. The
    // signal is generated directly at the processing rate, so the oversampler is bypassed here.
    const int hostBlock = 512, factor = 4, n = hostBlock * factor, blocks = 36;

    VornClampAudioProcessor p;
    apply (p, c.settings);
    p.prepareToPlay (hostRate, hostBlock);
    // Stops at once if the factor is not 4, since n and the key indexing passed to the reference
    // both assume it.
    ASSERT_EQ (p.oversamplingFactor, factor);

    reference::Compressor ref;
    // Prepared after the case's settings, at the same processing rate, so both paths start from
    // the same controls.
    ref.prepare (p.processRate, controlsOf (p));

    std::vector<float> signal[2], key[2];
    const int total = n * blocks;
    for (int ch = 0; ch < 2; ++ch)
    {
        signal[ch].resize ((size_t) total);
        // The main signal is made at the processing rate, but the key is made at the host rate,
        // one value per host sample, with another seed and the channel index reversed (1 - ch) so
        // that the key differs from the signal.
        musicLike (signal[ch].data(), total, p.processRate, ch, c.level, 7);
        key[ch].resize ((size_t) (hostBlock * blocks));
        musicLike (key[ch].data(), hostBlock * blocks, hostRate, 1 - ch, 0.7f, 11);
    }

    // Both paths run under the same denormal flushing, so tiny filter states behave alike.
    juce::ScopedNoDenormals noDenormals;
    double worst = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        // With 36 blocks the changes land at block 12. The production side reads them through the
        // parameters, and the reference through controlsOf(p).
        if (b == blocks / 3)
            apply (p, c.changes);

        std::vector<float> prod[2], expect[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            prod[ch].assign (signal[ch].begin() + b * n, signal[ch].begin() + (b + 1) * n);
            // The reference works in place on an exact copy, so both paths start from the same
            // samples.
            expect[ch] = prod[ch];
        }

        const float* keys[2] { key[0].data() + b * hostBlock, key[1].data() + b * hostBlock };
        // processCore is called without processBlock, so the per-block side-chain state is set
        // here. The switch is read from the raw parameter with a 0.5 threshold, and the view is
        // cleared and then filled only when the case offers key channels.
        p.scExternalOn = p.scExternalRaw->load() > 0.5f;
        p.scView = {};
        if (p.scExternalOn && c.sidechainChannels > 0)
        {
            p.scView.channels[0] = keys[0];
            // A mono key leaves the second pointer null.
            p.scView.channels[1] = c.sidechainChannels > 1 ? keys[1] : nullptr;
            p.scView.numChannels = c.sidechainChannels;
            p.scView.numSamples = hostBlock;
        }
        // The key pointers are already offset to block b, so the chunk starts at host sample 0 of
        // them.
        p.chunkStart = 0;

        float* prodPtrs[2] { prod[0].data(), prod[1].data() };
        // Only the first c.channels buffers are processed. For mono, channel 1 is left untouched
        // and is not compared.
        juce::dsp::AudioBlock<float> block (prodPtrs, (size_t) c.channels, (size_t) n);
        p.processCore (block);

        float* refPtrs[2] { expect[0].data(), expect[1].data() };
        // The reference receives the key channel count that the production path actually saw,
        // which is 0 when the switch is off or no key was offered, even though both key pointers
        // are always passed.
        const int refKeys = p.scView.numChannels;
        // The trailing arguments give the key length in host samples (hostBlock), the oversampling
        // factor used to map processing-rate samples to key samples, and the chunk's start within
        // the key.
        ref.process (refPtrs, c.channels, n, controlsOf (p), keys, refKeys, hostBlock, factor, 0);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double diff = std::abs ((double) prod[ch][(size_t) i] - (double) expect[ch][(size_t) i]);
                worst = std::max (worst, diff);
                // ASSERT ends the case at the first sample outside 1e-6, naming the block,
                // channel, sample and both values.
                ASSERT_LE (diff, 1e-6) << c.name << ": block " << b << " channel " << ch << " sample " << i
                                       << " production " << prod[ch][(size_t) i] << " reference "
                                       << expect[ch][(size_t) i];
            }

        // The meters are checked after every block, including blocks after the mid-run changes,
        // with looser tolerances than the samples.
        for (int u = 0; u < 2; ++u)
        {
            EXPECT_NEAR (p.meters[(size_t) u].grDb.load(), ref.grMeter[u], 1e-4) << c.name << " block " << b;
            EXPECT_NEAR (p.meters[(size_t) u].distortionPercent.load(), ref.distMeter[u], 1e-3) << c.name << " block " << b;
            EXPECT_NEAR (p.meters[(size_t) u].outDb.load(), ref.outMeter[u], 1e-3) << c.name << " block " << b;
        }
    }

    // The largest difference over the whole run is recorded as a test property even when every
    // sample passes.
    RecordProperty ("worstDifference", std::to_string (worst));
}

INSTANTIATE_TEST_SUITE_P (SettingsTable, ProductionMatchesReference, testing::ValuesIn (oracleCases),
                          [] (const testing::TestParamInfo<OracleCase>& info) {
                              std::string name;
                              // For example, "1:1" at index 3 becomes "1_1_3". The index suffix
                              // keeps names unique even if two rows reduce to the same characters.
                              for (const char* s = info.param.name; *s != 0; ++s)
                                  name += std::isalnum ((unsigned char) *s) ? *s : '_';
                              return name + "_" + std::to_string (info.index);
                          });

// The whole block path at 48 kHz: a 1000-sample host block against a
// preparation for 256, so four chunks at 0, 256, 512 and 768 (the last 232
// long) go through the oversampler, with an external key whose index follows
// each chunk's start.
TEST (BlockPath, ChunkedThroughTheOversamplerLikeTheReference)
{
    VornClampAudioProcessor p;
    setParam (p, "scExternal", 1);
    setParam (p, "input_1", 7);
    // Prepared for 256-sample blocks, so a 1000-sample host block is split into chunks of at most
    // 256.
    p.prepareToPlay (48000.0, 256);
    ASSERT_EQ (p.chunkSize, 256);

    // The oversampler built here matches the production path's filter and stages: 2 stages for 4x,
    // half-band FIR equiripple. It lets the reference be run at 4x on the same upsampled samples.
    juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os.initProcessing (256);
    reference::Compressor ref;
    // The processor is prepared first, so processRate and controlsOf(p) already reflect scExternal
    // and input_1.
    ref.prepare (p.processRate, controlsOf (p));

    const int n = 1000;
    // Channels 0 and 1 are the main signal and channels 2 and 3 the side-chain. processBlock
    // changes the buffer in place, so the expected output starts as a copy of the main channels.
    juce::AudioBuffer<float> buffer (4, n), expected (2, n);
    for (int ch = 0; ch < 4; ++ch)
        musicLike (buffer.getWritePointer (ch), n, 48000.0, ch, ch < 2 ? 0.5f : 0.8f, 3);
    // a key burst only inside the last chunk
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 800; ++i)
            buffer.setSample (ch, i, 0.0f);
    // The copy is taken before processBlock so that the expected output starts from the
    // unprocessed input.
    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, 0, buffer, ch, 0, n);

    juce::MidiBuffer midi;
    // The key is saved before processing so the reference can read it, and so the end of the test
    // can show that processBlock left the side-chain channels unchanged.
    juce::AudioBuffer<float> keyCopy (2, n);
    keyCopy.copyFrom (0, 0, buffer, 2, 0, n);
    keyCopy.copyFrom (1, 0, buffer, 3, 0, n);
    p.processBlock (buffer, midi);

    juce::ScopedNoDenormals noDenormals;
    const float* keys[2] { keyCopy.getReadPointer (0), keyCopy.getReadPointer (1) };
    // 1000 = 3 × 256 + 232, so the last chunk starts at 768 and is 232 samples long.
    const int starts[] { 0, 256, 512, 768 }, lengths[] { 256, 256, 256, 232 };
    for (int k = 0; k < 4; ++k)
    {
        juce::dsp::AudioBlock<float> whole (expected);
        auto block = whole.getSubBlock ((size_t) starts[k], (size_t) lengths[k]);
        // Each chunk is upsampled 4x, run through the reference, and downsampled back into
        // expected. This mirrors the production order chunk by chunk while the oversampler's state
        // carries over between chunks.
        auto up = os.processSamplesUp (block);
        float* ptrs[2] { up.getChannelPointer (0), up.getChannelPointer (1) };
        // The key is passed whole, with length n and the chunk's start, so the reference indexes
        // the host-rate key by the chunk's offset rather than from 0.
        ref.process (ptrs, 2, (int) up.getNumSamples(), controlsOf (p), keys, 2, n, 4, starts[k]);
        os.processSamplesDown (block);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), expected.getSample (ch, i), 1e-6) << ch << " " << i;

    // the meters describe the last chunk only
    EXPECT_NEAR (p.meters[0].outDb.load(), ref.outMeter[0], 1e-3);
    // Only the last chunk's meters remain, and the key burst starts at sample 800, inside that
    // chunk, so gain reduction above 1 dB shows that the key's offset was followed.
    EXPECT_NEAR (p.meters[0].grDb.load(), ref.grMeter[0], 1e-4);
    EXPECT_GT (p.meters[0].grDb.load(), 1.0f); // the key arrived in the last chunk
    // side-chain channels are left as they came
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (buffer.getSample (2, i), keyCopy.getSample (0, i));
}
} // namespace
