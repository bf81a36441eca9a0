/*
 * Drives VornClampAudioProcessor through processBlock with chosen bus layouts, block sizes and
 * rates, and checks the side-chain measurement (scLevelDb, scActive and the samplesSinceScSignal
 * count), which channels are processed, chunking of over-long blocks, and recovery from non-finite
 * or huge samples. BlockRig holds one processor with its layout set through setLayout and, unless
 * told not to, prepared. Its block method builds a buffer laid out as main channels followed by
 * key channels and runs it. The side-chain tests depend on the order of blocks: the level falls
 * per block, and activity lasts two seconds counted in host samples.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
// A processor with a stereo main bus and a side-chain of the given width
// (0 = disabled), prepared at the host rate, fed blocks through processBlock.
struct BlockRig
{
    // The channel counts are kept so that block() can lay out a buffer matching the bus layout in
    // use.
    VornClampAudioProcessor p;
    juce::MidiBuffer midi;
    int mainChannels, keyChannels;

    // prepare = false leaves the processor unprepared, for the pass-through test.
    BlockRig (int main = 2, int key = 2, double rate = 48000.0, int block = 512, bool prepare = true)
        : mainChannels (main), keyChannels (key)
    {
        EXPECT_TRUE (setLayout (p, main, key));
        if (prepare)
            p.prepareToPlay (rate, block);
    }

    // Changes only the side-chain width. The processor keeps its state, including the frozen
    // sample count.
    void relayout (int key)
    {
        keyChannels = key;
        EXPECT_TRUE (setLayout (p, mainChannels, key));
    }

    // One block: main channels carry `main` (or a music-like signal when
    // main < 0), side-chain channels a constant peak of `key`.
    juce::AudioBuffer<float> block (float key, int n = 512, float main = 0.1f, int extraChannels = 0)
    {
        // Extra channels beyond both buses are filled like key channels, to test buffers wider
        // than the layout.
        juce::AudioBuffer<float> buffer (mainChannels + keyChannels + extraChannels, n);
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, main < 0 ? sine (i, 997.0, 48000.0, 0.5f) : main);
        // The key alternates key and -key × 0.5, so each block's peak is exactly key.
        for (int ch = mainChannels; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (i % 2 == 0 ? key : -key * 0.5f));
        p.processBlock (buffer, midi);
        return buffer;
    }

    float level() const { return p.scLevelDb.load(); }
    bool active() const { return p.scActive.load(); }
};

// Converts dB to linear peak: -20 dB gives 0.1 and -6 dB gives about 0.501.
float dbToPeak (float db) { return std::pow (10.0f, db / 20.0f); }

TEST (Sidechain, LevelJumpsUpAndFallsThreeDbPerBlock)
{
    BlockRig rig;
    // Before any key arrives the level rests at the -120 dB floor.
    EXPECT_EQ (rig.level(), -120.0f);
    rig.block (dbToPeak (-20.0f));
    EXPECT_NEAR (rig.level(), -20.0f, 1e-4);

    for (int k = 1; k <= 40; ++k)
    {
        rig.block (0.0f);
        // The level falls 3 dB per silent block: after 33 blocks it is -20 - 99 = -119. A 34th
        // step would reach -122, below the floor, so it stops at -120.
        const float expected = k < 34 ? -20.0f - 3.0f * (float) k : -120.0f;
        ASSERT_NEAR (rig.level(), expected, 1e-3) << "silent block " << k;
    }

    // a quieter block than the falling level does not pull it down faster
    rig.block (dbToPeak (-6.0f));
    // -6 dB jumps the level up. The following -50 dB block is below the falling level, so it falls
    // only 3 dB, to -9.
    rig.block (dbToPeak (-50.0f));
    EXPECT_NEAR (rig.level(), -9.0f, 1e-3);
    // A peak below -120 dB is treated like silence, so the level falls 3 dB, to -12.
    rig.block (dbToPeak (-125.0f)); // below the floor counts as silence
    EXPECT_NEAR (rig.level(), -12.0f, 1e-3);
}

TEST (Sidechain, NonFiniteKeyCountsAsSilence)
{
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        BlockRig rig;
        rig.block (dbToPeak (-20.0f));
        rig.block (bad);
        // Infinity, minus infinity and NaN each act as a silent block: -20 falls to -23.
        EXPECT_NEAR (rig.level(), -23.0f, 1e-3) << bad;

        // 200 silent blocks (102400 samples) pass both the floor and the two-second hold.
        for (int k = 0; k < 200; ++k)
            rig.block (0.0f);
        EXPECT_EQ (rig.level(), -120.0f) << bad;
        EXPECT_FALSE (rig.active()) << bad;
    }
}

TEST (Sidechain, ActivityHoldsForTwoSecondsOfHostSamples)
{
    BlockRig rig;
    EXPECT_FALSE (rig.active());
    rig.block (dbToPeak (-40.0f));
    EXPECT_TRUE (rig.active());
    // -40 dB turns activity on. -75 dB blocks keep the level up but do not restart the hold.
    for (int k = 1; k <= 187; ++k)
    {
        rig.block (dbToPeak (-75.0f));
        ASSERT_TRUE (rig.active()) << "quiet block " << k;
    }
    // 188 × 512 = 96256 samples, at least 96000 (two seconds at 48 kHz), so activity ends. The
    // level still reads -75.
    rig.block (dbToPeak (-75.0f)); // 188 x 512 = 96256 >= 96000
    EXPECT_FALSE (rig.active());
    EXPECT_NEAR (rig.level(), -75.0f, 1e-3);

    // a quiet key alone never turns it on
    BlockRig quiet;
    // A -75 dB key on a fresh processor is measured but never turns activity on.
    quiet.block (dbToPeak (-75.0f));
    EXPECT_NEAR (quiet.level(), -75.0f, 1e-3);
    EXPECT_FALSE (quiet.active());
}

TEST (Sidechain, MeasuredWhetherOrNotItKeysTheUnits)
{
    for (float external : { 0.0f, 1.0f })
    {
        BlockRig rig;
        setParam (rig.p, "scExternal", external);
        rig.block (dbToPeak (-30.0f));
        EXPECT_NEAR (rig.level(), -30.0f, 1e-3);
        EXPECT_TRUE (rig.active());
        EXPECT_EQ (rig.p.scExternalOn, external > 0.5f);
        // The key is measured either way. Only with scExternal on does scView carry the two key
        // channels into processing.
        EXPECT_EQ (rig.p.scView.numChannels, external > 0.5f ? 2 : 0);
    }
}

TEST (Sidechain, DisabledBusClearsActivityAndFreezesTheCount)
{
    BlockRig rig;
    rig.block (dbToPeak (-20.0f));
    for (int k = 0; k < 100; ++k)
        rig.block (0.0f);
    // 100 silent blocks since the last loud one count 51200 samples.
    EXPECT_EQ (rig.p.samplesSinceScSignal, 100 * 512);
    EXPECT_TRUE (rig.active());

    // With the side-chain bus disabled, activity clears, the level drops straight to the floor,
    // and the count stops where it was.
    rig.relayout (0);
    rig.block (0.0f);
    EXPECT_FALSE (rig.active());
    EXPECT_EQ (rig.p.samplesSinceScSignal, 100 * 512);
    EXPECT_EQ (rig.level(), -120.0f);

    // enabled again with a quiet key: active until the frozen count plus the
    // new blocks reaches two seconds
    rig.relayout (2);
    // 51200 + 87 × 512 = 95744, still under 96000. The 88th block reaches 96256 and activity ends.
    for (int k = 1; k <= 87; ++k)
    {
        rig.block (dbToPeak (-80.0f));
        ASSERT_TRUE (rig.active()) << k;
    }
    rig.block (dbToPeak (-80.0f));
    EXPECT_FALSE (rig.active());

    // an enabled bus whose channels the host buffer lacks: level falls, the
    // count runs on, activity is off
    rig.block (dbToPeak (-10.0f));
    // A -10 dB block restarts activity before the buffer without key channels arrives.
    ASSERT_TRUE (rig.active());
    // The host buffer has only the two main channels although the bus is enabled. The level falls
    // 3 dB to -13, the count grows by 512, activity is off, and no key channels are passed on.
    juce::AudioBuffer<float> mainOnly (2, 512);
    mainOnly.clear();
    const auto before = rig.p.samplesSinceScSignal;
    rig.p.processBlock (mainOnly, rig.midi);
    EXPECT_FALSE (rig.active());
    EXPECT_EQ (rig.p.samplesSinceScSignal, before + 512);
    EXPECT_NEAR (rig.level(), -13.0f, 1e-3);
    EXPECT_EQ (rig.p.scView.numChannels, 0);
}

TEST (Sidechain, EmptyBlockOnlyLetsTheLevelFall)
{
    BlockRig rig;
    rig.block (dbToPeak (-20.0f));
    rig.block (0.0f, 0);
    EXPECT_NEAR (rig.level(), -23.0f, 1e-3);
    EXPECT_FALSE (rig.active());
    // A zero-length block lets the level fall 3 dB, turns activity off and leaves the count at
    // zero.
    EXPECT_EQ (rig.p.samplesSinceScSignal, 0);
}

TEST (Sidechain, ExternalKeyDrivesBothUnits)
{
    // a mono key with "scExternal" on compresses both channels alike;
    // the key channel itself is not modified
    BlockRig rig (2, 1);
    // A one-channel key with both link switches off. Both units must still reduce gain by the same
    // amount because they share the key.
    setParam (rig.p, "scExternal", 1);
    setParam (rig.p, "imageLink", 0);
    setParam (rig.p, "link", 0);
    for (int k = 0; k < 20; ++k)
        rig.block (0.5f, 512, 0.01f);
    // The 0.01 main signal is quiet, so more than 5 dB of gain reduction can only come from the
    // 0.5 key.
    EXPECT_GT (rig.p.meters[0].grDb.load(), 5.0f);
    EXPECT_FLOAT_EQ (rig.p.meters[0].grDb.load(), rig.p.meters[1].grDb.load());
    // The key channel (index 2) comes back sample for sample as it went in.
    const auto last = rig.block (0.5f, 512, 0.01f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (last.getSample (2, i), i % 2 == 0 ? 0.5f : -0.25f);

    // with the switch off the key is ignored
    setParam (rig.p, "scExternal", 0);
    // With scExternal off, 400 blocks let the gain reduction return to below 0.01 dB on the quiet
    // main signal.
    for (int k = 0; k < 400; ++k)
        rig.block (0.5f, 512, 0.01f);
    EXPECT_LT (rig.p.meters[0].grDb.load(), 0.01f);
}

TEST (ProcessedChannels, NeverTheSidechainAndAtMostTheMainBus)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        // mono main bus: only channel 0 is processed, unit 2 stays idle
        BlockRig mono (1, 2, rate);
        // The mono main bus with a stereo key makes three channels. Only channel 0 is compressed,
        // and unit 2's meters stay at their idle values of 0, 0 and -100.
        juce::AudioBuffer<float> last;
        for (int k = 0; k < 10; ++k)
            last = mono.block (0.3f, 512, -1.0f);
        EXPECT_GT (mono.p.meters[0].grDb.load(), 0.0f);
        EXPECT_EQ (mono.p.meters[1].grDb.load(), 0.0f);
        EXPECT_EQ (mono.p.meters[1].distortionPercent.load(), 0.0f);
        EXPECT_EQ (mono.p.meters[1].outDb.load(), -100.0f);
        // The two key channels of the mono rig come back unchanged.
        for (int ch = 1; ch < 3; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (last.getSample (ch, i), i % 2 == 0 ? 0.3f : -0.15f) << rate;

        // stereo main and stereo key in four channels: the key is untouched
        BlockRig stereo (2, 2, rate);
        // The stereo main bus with a stereo key makes four channels. Unit 2 works, and channels 2
        // and 3 come back unchanged.
        for (int k = 0; k < 10; ++k)
            last = stereo.block (0.3f, 512, -1.0f);
        EXPECT_GT (stereo.p.meters[1].grDb.load(), 0.0f);
        for (int ch = 2; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (last.getSample (ch, i), i % 2 == 0 ? 0.3f : -0.15f) << rate;
    }
}

TEST (BlockProcessing, BeforeAnyPreparationTheInputPassesUnchanged)
{
    BlockRig rig (2, 2, 48000.0, 512, false);
    // An unprepared processor has chunkSize 0 and passes the main input through untouched, even
    // for a 4096-sample block.
    ASSERT_EQ (rig.p.chunkSize, 0);
    const auto out = rig.block (dbToPeak (-20.0f), 4096, -1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (ch, i), sine (i, 997.0, 48000.0, 0.5f));
    // The side-chain is measured even without preparation.
    EXPECT_NEAR (rig.level(), -20.0f, 1e-3); // the side chain is still measured
}

TEST (BlockProcessing, LongerBlocksThanPreparedAreChunked)
{
    for (int n : { 1, 7, 255, 256, 257, 1000, 5000 })
    {
        // Prepared for 256 samples, a longer block is processed in 256-sample pieces. chunkStart
        // ends at the start of the last piece: for n = 1000, (999 / 256) × 256 = 768. For n of 1,
        // 255 or 256 it is 0, and for 257 it is 256.
        BlockRig rig (2, 2, 48000.0, 256);
        const auto out = rig.block (0.0f, n, -1.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        EXPECT_EQ (rig.p.chunkStart, ((n - 1) / 256) * 256) << n;
    }
}

// Non-finite samples must not stay in the states: the output is finite again
// (here at once) when the input is, and equals what silence in their place
// would have given.
TEST (NonFiniteGuard, MainInputNaNAndInfinity)
{
    // Two rigs get the same music-like input, except that where the poisoned one has NaN or
    // infinity the clean one has 0.
    BlockRig poisoned (2, 2), clean (2, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    juce::AudioBuffer<float> a (4, 512), b (4, 512);

    for (int k = 0; k < 60; ++k)
    {
        for (int ch = 0; ch < 4; ++ch)
            musicLike (a.getWritePointer (ch), 512, 48000.0, ch, 0.6f, (unsigned) k);
        b.makeCopyOf (a);
        // Blocks 10 and 11 carry a NaN, a plus infinity in channel 1 and a minus infinity, at
        // fixed positions.
        if (k == 10 || k == 11)
        {
            a.setSample (0, 100, nan);
            a.setSample (1, 7, inf);
            a.setSample (0, 300, -inf);
            b.setSample (0, 100, 0.0f);
            b.setSample (1, 7, 0.0f);
            b.setSample (0, 300, 0.0f);
        }
        poisoned.p.processBlock (a, poisoned.midi);
        clean.p.processBlock (b, clean.midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (a.getSample (ch, i))) << k << " " << ch << " " << i;
                // Every output sample, including those in the poisoned blocks, must equal the
                // clean rig's output exactly.
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << k << " " << ch << " " << i;
            }
    }
}

TEST (NonFiniteGuard, InfiniteKeyAndHugeInputRecover)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        // Variant 0 sends an infinite key with scExternal on. Variants 1 and 2 send ±3e38 on main
        // channel 0, at 48 kHz and at 192 kHz. The detector, audio and input settings are pushed
        // high for all three.
        BlockRig rig (2, 2, variant == 2 ? 192000.0 : 48000.0);
        setParam (rig.p, "scExternal", variant == 0 ? 1.0f : 0.0f);
        setParam (rig.p, "detector_1", 3);
        setParam (rig.p, "audio_1", 5);
        setParam (rig.p, "input_1", 10);
        juce::AudioBuffer<float> buffer (4, 512);
        int lastBad = -1;

        for (int k = 0; k < 60; ++k)
        {
            for (int ch = 0; ch < 4; ++ch)
                musicLike (buffer.getWritePointer (ch), 512, 48000.0, ch, 0.5f, (unsigned) k);
            if (k == 5)
            {
                if (variant == 0)
                    buffer.setSample (2, 40, std::numeric_limits<float>::infinity());
                else
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (0, i, i % 2 ? 3.0e38f : -3.0e38f);
            }
            rig.p.processBlock (buffer, rig.midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        lastBad = k * 512 + i;
            // Every block, each unit's envelope, detector, DC, residual and filter states must
            // stay finite, whatever the output does.
            for (const auto& u : rig.p.units)
                for (float s : { u.grEnvelope, u.detectorPeak, u.dcState, u.residualState, u.audioHp2.s1,
                                 u.detector6k.s1 })
                    ASSERT_TRUE (std::isfinite (s)) << variant << " block " << k;
        }

        // finite again within 0.1 s of the last non-finite input sample
        EXPECT_LT (lastBad, 6 * 512 + 4800) << variant;
        // Block 5 ends at sample 6 × 512, and 4800 samples is 0.1 s at 48 kHz. Unit 1's output
        // meter then shows signal again, so the unit is processing once more rather than muted.
        EXPECT_GT (rig.p.meters[0].outDb.load(), -60.0f) << variant; // and processing again
    }
}
} // namespace
