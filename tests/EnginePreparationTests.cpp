/*
 * Checks what prepareToPlay sets up: the oversampling factor, processing rate and reported latency
 * for each host rate, the chunk size, filter coefficients and smoother ramps, the reset of every
 * unit's state and meters, and finite behaviour when the host rate is unusable. Each test builds a
 * fresh VornClampAudioProcessor. LatencyCounter counts how many latency changes are announced
 * across repeated preparations. oversamplerLatency builds a separate juce oversampler with the
 * same filter settings, so the expected latency comes from the library rather than a fixed number.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
// Counts only notifications whose ChangeDetails carry latencyChanged. Parameter changes and other
// processor changes are ignored, so the count equals the number of latency announcements.
struct LatencyCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.latencyChanged)
            ++changes;
    }
};

// The oversampler has 2 channels and 2^stages times the rate, so stages 2 gives 4x and stages 1
// gives 2x. The latency is read after initProcessing and rounded to whole samples for comparison
// with getLatencySamples.
int oversamplerLatency (int stages)
{
    juce::dsp::Oversampling<float> os (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                       true, true);
    os.initProcessing (512);
    return juce::roundToInt (os.getLatencyInSamples());
}

// The rows bracket each boundary. Host rates from 44.1 to 50 kHz run at 4x, 88.2 to 100 kHz at 2x,
// and from 100001 Hz up at 1x. The processing rate is always the host rate times the factor, e.g.
// 44100 × 4 = 176400.
TEST (Preparation, OversamplingByHostRate)
{
    struct Row { double rate; int factor; double processRate; };
    const Row rows[] = {
        { 44100, 4, 176400 }, { 48000, 4, 192000 }, { 50000, 4, 200000 }, { 88200, 2, 176400 },
        { 96000, 2, 192000 }, { 100000, 2, 200000 }, { 100001, 1, 100001 }, { 176400, 1, 176400 },
        { 192000, 1, 192000 },
    };
    const int latency4 = oversamplerLatency (2), latency2 = oversamplerLatency (1);
    EXPECT_GT (latency4, 0);
    EXPECT_GT (latency2, 0);

    for (const auto& row : rows)
    {
        VornClampAudioProcessor p;
        LatencyCounter counter;
        p.addListener (&counter);
        p.prepareToPlay (row.rate, 512);
        const int expectedLatency = row.factor == 4 ? latency4 : row.factor == 2 ? latency2 : 0;

        EXPECT_EQ (p.oversamplingFactor, row.factor) << row.rate;
        EXPECT_EQ (p.processRate, row.processRate) << row.rate;
        EXPECT_EQ (p.oversampler != nullptr, row.factor > 1) << row.rate;
        if (p.oversampler != nullptr)
            EXPECT_EQ ((int) p.oversampler->getOversamplingFactor(), row.factor);
        EXPECT_EQ (p.getLatencySamples(), expectedLatency) << row.rate;
        // The chunk size follows the prepared block size of 512 whatever the factor.
        EXPECT_EQ (p.chunkSize, 512);

        // an unchanged preparation reports nothing new
        p.prepareToPlay (row.rate, 512);
        // With oversampling, the first preparation moves the latency from 0 and announces one
        // change, and repeating it adds none. At 1x the latency stays 0, so nothing is announced.
        EXPECT_EQ (counter.changes, expectedLatency != 0 ? 1 : 0) << row.rate;
        p.removeListener (&counter);
    }
}

// The first preparation at 48 kHz announces a latency above zero, and the second at 192 kHz drops
// the oversampler and announces the return to 0, so exactly 2 changes are counted.
TEST (Preparation, DroppingTheOversamplerReportsNoLatency)
{
    VornClampAudioProcessor p;
    LatencyCounter counter;
    p.addListener (&counter);
    p.prepareToPlay (48000.0, 256);
    EXPECT_GT (p.getLatencySamples(), 0);
    p.prepareToPlay (192000.0, 256);
    EXPECT_EQ (p.oversampler, nullptr);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (counter.changes, 2);
    p.removeListener (&counter);
}

TEST (Preparation, CoefficientsAndRamps)
{
    VornClampAudioProcessor p;
    // A block size of zero or less still gives a chunk size of 1 rather than an empty chunk.
    p.prepareToPlay (48000.0, 0);
    EXPECT_EQ (p.chunkSize, 1);
    p.prepareToPlay (48000.0, -5);
    EXPECT_EQ (p.chunkSize, 1);

    // At 48 kHz the processing rate is 192 kHz, and these values agree with exp(-2π·1/192000) ≈
    // 0.99996728 and exp(-2π·10/192000) ≈ 0.99967283.
    EXPECT_FLOAT_EQ (p.coef1Hz, 0.99996728f);
    EXPECT_FLOAT_EQ (p.coef10Hz, 0.99967283f);

    // the filters, at the processing rate of 192 kHz
    const double r = 192000.0;
    const auto& u = p.units[0];
    // audioHp1 is checked as a first-order high-pass built from k1: b0 = 1/(k1+1), b1 = -b0, a1 =
    // (k1-1)/(k1+1), with both second-order coefficients exactly zero.
    const double k1 = std::tan (143.4639701188315 / r);
    EXPECT_FLOAT_EQ (u.audioHp1.b0, (float) (1 / (k1 + 1)));
    EXPECT_EQ (u.audioHp1.b1, -u.audioHp1.b0);
    EXPECT_FLOAT_EQ (u.audioHp1.a1, (float) ((k1 - 1) / (k1 + 1)));
    EXPECT_EQ (u.audioHp1.b2, 0.0f);
    EXPECT_EQ (u.audioHp1.a2, 0.0f);
    // These are structural identities, checked exactly: for detector6k, b1 equals a1, and for
    // audioHp2, b0 equals b2.
    EXPECT_EQ (u.detector6k.b1, u.detector6k.a1);
    EXPECT_EQ (u.audioHp2.b0, u.audioHp2.b2);

    // magnitude responses: -3 dB points of the high-passes, +10 dB at 6 kHz
    const auto gainDb = [r] (const Biquad& f, double hz) {
        const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * hz / r);
        const auto num = (double) f.b0 + (double) f.b1 * z + (double) f.b2 * z * z;
        const auto den = 1.0 + (double) f.a1 * z + (double) f.a2 * z * z;
        return 20.0 * std::log10 (std::abs (num / den));
    };
    EXPECT_NEAR (gainDb (u.audioHp1, 45.666), -3.0103, 0.01);
    EXPECT_NEAR (gainDb (u.detectorHp, 100.0), -3.0103, 0.01);
    // At its corner audioHp2 reads 20·log10(0.691) ≈ -3.21 dB instead of the first-order -3.01 dB,
    // and it is flat by 1 kHz.
    EXPECT_NEAR (gainDb (u.audioHp2, 41.7272), 20.0 * std::log10 (0.691), 0.01); // gain Q at the corner
    EXPECT_NEAR (gainDb (u.audioHp2, 1000.0), 0.0, 0.01);
    EXPECT_NEAR (gainDb (u.detector6k, 6000.0), 10.0, 0.01);
    EXPECT_NEAR (gainDb (u.detector6k, 100.0), 0.0, 0.05);

    // the smoother ramp is 20 ms of processing-rate samples
    setUnitParam (p, "output", 0, 8);
    float block[2][3840] {};
    float* ptrs[2] { block[0], block[1] };
    juce::dsp::AudioBlock<float> core (ptrs, 2, 3839);
    p.processCore (core);
    EXPECT_TRUE (p.units[0].outputGain.isSmoothing());
    auto last = juce::dsp::AudioBlock<float> (ptrs, 2, 1);
    p.processCore (last);
    EXPECT_FALSE (p.units[0].outputGain.isSmoothing());
    EXPECT_FLOAT_EQ (p.units[0].outputGain.getCurrentValue(), dbToGain (12.0f));
}

// Preparing again after audio has run must zero every filter state, envelope, distortion
// accumulator and meter. It must also jump the smoothers to the knobs' present values rather than
// ramp towards them.
TEST (Preparation, StartsFromPresentKnobsAndClearsEverything)
{
    VornClampAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    // run audio so that every state and meter moves
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < 4; ++ch)
            musicLike (buffer.getWritePointer (ch), 512, 48000.0, ch, 0.8f, (unsigned) b);
        p.processBlock (buffer, midi);
    }
    ASSERT_GT (p.meters[0].grDb.load(), 0.0f);
    ASSERT_GT (p.units[0].grEnvelope, 0.0f);

    // These knobs change between the two preparations, so the values read afterwards can only come
    // from the second prepareToPlay.
    setUnitParam (p, "input", 0, 0.001f);
    setUnitParam (p, "power", 1, 0.0f);
    setUnitParam (p, "bypass", 0, 1.0f);
    setUnitParam (p, "output", 1, 10.0f);
    p.prepareToPlay (48000.0, 512);

    for (size_t u = 0; u < 2; ++u)
    {
        const auto& unit = p.units[u];
        EXPECT_EQ (p.meters[u].grDb.load(), 0.0f);
        EXPECT_EQ (p.meters[u].distortionPercent.load(), 0.0f);
        EXPECT_EQ (p.meters[u].outDb.load(), -100.0f);
        for (const Biquad* f : { &unit.audioHp1, &unit.audioHp2, &unit.detectorHp, &unit.detector6k })
        {
            EXPECT_EQ (f->s1, 0.0f);
            EXPECT_EQ (f->s2, 0.0f);
        }
        EXPECT_EQ (unit.grEnvelope, 0.0f);
        EXPECT_EQ (unit.optoSlow, 0.0f);
        EXPECT_EQ (unit.detectorPeak, 0.0f);
        EXPECT_EQ (unit.dcState, 0.0f);
        EXPECT_EQ (unit.residualState, 0.0f);
        EXPECT_EQ (unit.sumResidualSq, 0.0);
        EXPECT_EQ (unit.sumCleanSq, 0.0);
        EXPECT_EQ (unit.sumCross, 0.0);
        EXPECT_EQ (unit.windowCount, 0);
        EXPECT_EQ (unit.distortionPercent, 0.0f);
        EXPECT_FALSE (unit.inputGain.isSmoothing());
        EXPECT_FALSE (unit.mix.isSmoothing());
    }

    // Bypass and power off both show up as a mix of 0 at once, without a ramp. Unit 1's unchanged
    // input knob reads a gain of 1.
    EXPECT_EQ (p.units[0].inputGain.getCurrentValue(), 0.0f); // knob at 0.001: off
    EXPECT_EQ (p.units[0].mix.getCurrentValue(), 0.0f);       // bypassed
    EXPECT_EQ (p.units[1].mix.getCurrentValue(), 0.0f);       // powered off
    EXPECT_FLOAT_EQ (p.units[1].outputGain.getCurrentValue(), 10.0f);
    EXPECT_FLOAT_EQ (p.units[1].inputGain.getCurrentValue(), 1.0f);

    // Restoring bypass and power and preparing again brings both mixes straight back to 1.
    setUnitParam (p, "bypass", 0, 0.0f);
    setUnitParam (p, "power", 1, 1.0f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.units[0].mix.getCurrentValue(), 1.0f);
    EXPECT_EQ (p.units[1].mix.getCurrentValue(), 1.0f);
}

// A host rate that is not a positive finite number: no oversampling, no
// latency, finite coefficients at a stand-in rate of 48 kHz, finite output.
TEST (Preparation, UnusableHostRateStaysFinite)
{
    // These cover zero, a negative rate, NaN and infinity. Each must give a factor of 1, no
    // oversampler, no latency and a processing rate of 48000.
    for (double rate : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        VornClampAudioProcessor p;
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.oversamplingFactor, 1) << rate;
        EXPECT_EQ (p.oversampler, nullptr);
        EXPECT_EQ (p.getLatencySamples(), 0);
        EXPECT_EQ (p.processRate, 48000.0);
        EXPECT_TRUE (std::isfinite (p.coef1Hz) && std::isfinite (p.coef10Hz));
        for (const auto& u : p.units)
            for (const Biquad* f : { &u.audioHp1, &u.audioHp2, &u.detectorHp, &u.detector6k })
                for (float c : { f->b0, f->b1, f->b2, f->a1, f->a2 })
                    ASSERT_TRUE (std::isfinite (c)) << rate;

        // Four channels are used, two main and two side-chain, so the full processBlock path runs
        // with a key present.
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
        {
            for (int ch = 0; ch < 4; ++ch)
                musicLike (buffer.getWritePointer (ch), 256, 48000.0, ch, 0.9f, (unsigned) b);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate;
        }
        // The path does not merely stay finite: unit 0 still shows gain reduction after 20 blocks
        // of input peaking at 0.9.
        EXPECT_GT (p.meters[0].grDb.load(), 0.0f) << rate; // and it still compresses
    }
}
} // namespace
