#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace enginetest;

namespace
{
// A processor prepared at a host rate of 192 kHz (no oversampling), driven
// one pass at a time through processCore, as processBlock does per chunk.
struct CoreRig
{
    VornClampAudioProcessor p;
    int channels;

    explicit CoreRig (int numChannels = 1, double rate = 192000.0) : channels (numChannels)
    {
        setLayout (p, numChannels, 0);
        p.prepareToPlay (rate, 512);
    }

    double rate() const { return p.processRate; }

    // One pass over the given channels, in place.
    void run (std::vector<std::vector<float>>& ch)
    {
        juce::ScopedNoDenormals noDenormals; // as processBlock runs it
        float* ptrs[2] { ch[0].data(), ch.size() > 1 ? ch[1].data() : nullptr };
        juce::dsp::AudioBlock<float> block (ptrs, ch.size(), ch[0].size());
        p.processCore (block);
    }

    // Runs n samples of a constant value on every channel, in passes of 512.
    std::vector<float> runConstant (float value, int n, float right = -1.0f)
    {
        std::vector<float> last;
        while (n > 0)
        {
            const int len = std::min (n, 512);
            std::vector<std::vector<float>> ch ((size_t) channels, std::vector<float> ((size_t) len, value));
            if (channels == 2 && right >= 0.0f)
                std::fill (ch[1].begin(), ch[1].end(), right);
            run (ch);
            last = ch[0];
            n -= len;
        }
        return last;
    }

    float runOne (float value)
    {
        std::vector<std::vector<float>> ch ((size_t) channels, std::vector<float> (1, value));
        run (ch);
        return ch[0][0];
    }

    UnitDsp& unit (int u = 0) { return p.units[(size_t) u]; }
};

float levelDbOf (float peak) { return 20.0f * std::log10 (peak + 1e-9f); }

TEST (ColourStage, CleanColoursAndLimits)
{
    struct Case { float audio; float in; float expected; };
    const float lim10 = 8.0f + std::tanh (2.35f * 0.1875f) * 8.0f / 1.5f; // about 10.21
    const float y05 = 0.500875f;
    const Case cases[] = {
        { 0, 0.5f, y05 },                                       // "Clean" still colours
        { 0, -0.5f, -0.5f + 0.0035f * 0.25f },
        { 0, 10.0f, lim10 },                                    // soft limit above 8
        { 0, 100.0f, 8.0f + 8.0f / 1.5f },                      // never beyond 13.333
        { 2, 0.5f, y05 + 0.06f * y05 * y05 },                   // "Dist 2"
        { 4, 0.5f, std::tanh (1.6f * y05) / 1.6f },             // "Dist 3"
    };

    for (const auto& c : cases)
    {
        CoreRig rig;
        setUnitParam (rig.p, "ratio", 0, 0); // 1:1, so no gain reduction
        setUnitParam (rig.p, "audio", 0, c.audio);
        EXPECT_NEAR (rig.runOne (c.in), c.expected, 2e-5 * std::max (1.0f, std::abs (c.expected)))
            << "audio " << c.audio << " input " << c.in;
    }

    EXPECT_NEAR (lim10, 10.21f, 0.005f);
}

TEST (Ballistics, AttackAndReleaseSettleAtTheirTimeConstants)
{
    for (float knob : { 0.0f, 5.0f, 10.0f })
    {
        CoreRig rig;
        setUnitParam (rig.p, "attack", 0, knob);
        setUnitParam (rig.p, "release", 0, knob);
        const float raw[10] { 5, knob, knob, 5, 4, 0, 0, 0, 1, 0 };
        const auto s = UnitSettings::fromRawValues (raw, rig.rate());
        const float target = gainReductionDb (s, levelDbOf (0.500875f));
        ASSERT_GT (target, 5.0f);

        // attack on a constant level: env reaches 1 - 1/e of the target after tau
        const double attackSamples = -1.0 / std::log ((double) s.attackCoef);
        int n = 0;
        while (rig.unit().grEnvelope < target * (1.0f - (float) std::exp (-1.0)) && n < 100000)
        {
            rig.runOne (0.5f);
            ++n;
        }
        EXPECT_NEAR (n, attackSamples, 1.5) << "attack knob " << knob;

        rig.runConstant (0.5f, (int) (attackSamples * 20) + 512);
        EXPECT_NEAR (rig.unit().grEnvelope, target, 1e-3 * target);

        // release after the input stops: 1/e of the held reduction after tau
        // (the 2 ms peak release adds a few milliseconds in front)
        const double releaseSamples = -1.0 / std::log ((double) s.releaseCoef);
        const float held = rig.unit().grEnvelope;
        n = 0;
        while (rig.unit().grEnvelope > held * (float) std::exp (-1.0) && n < 4000000)
        {
            rig.runConstant (0.0f, 64);
            n += 64;
        }
        EXPECT_NEAR (n, releaseSamples, 0.01 * releaseSamples + 0.006 * rig.rate()) << "release knob " << knob;
    }
}

TEST (Ballistics, NukeReleaseSpeedsUpWithHeldReduction)
{
    CoreRig rig;
    setUnitParam (rig.p, "ratio", 0, 7);
    const float raw[10] { 5, 5, 5, 5, 7, 0, 0, 0, 1, 0 };
    const auto s = UnitSettings::fromRawValues (raw, rig.rate());

    // a level of -2 dB holds about 12 dB against the -14 dB threshold
    rig.runConstant (0.7943f, 192000 / 4);
    EXPECT_NEAR (rig.unit().grEnvelope, 12.0f, 0.05f);

    // once the peak has fallen away, each release step follows the
    // program-dependent time constant
    const auto timeConstantNow = [&rig] {
        const float before = rig.unit().grEnvelope;
        rig.runOne (0.0f);
        const float after = rig.unit().grEnvelope;
        return std::make_pair (before, -1.0 / (rig.rate() * std::log ((double) after / (double) before)));
    };

    rig.runConstant (0.0f, 2048); // about 11 ms: the peak is far below the threshold
    auto [envHigh, tauHigh] = timeConstantNow();
    EXPECT_GT (envHigh, 11.0f);
    EXPECT_NEAR (tauHigh, s.releaseSeconds * (0.75 * std::exp (-envHigh / 12.0) + 0.25), 2e-3 * s.releaseSeconds);
    EXPECT_NEAR (tauHigh / s.releaseSeconds, 0.75 * std::exp (-1.0) + 0.25, 0.02); // about 0.53 near 12 dB

    rig.runConstant (0.0f, 192000 * 3);
    auto [envLow, tauLow] = timeConstantNow();
    EXPECT_LT (envLow, 0.2f);
    EXPECT_GT (envLow, 0.0f);
    EXPECT_NEAR (tauLow / s.releaseSeconds, 0.75 * std::exp (-envLow / 12.0) + 0.25, 2e-3);
    EXPECT_GT (tauLow / s.releaseSeconds, 0.98); // nearly the full release time
}

TEST (Ballistics, OptoFallsFastToHalfTheSlowMemoryThenFollowsIt)
{
    CoreRig rig;
    setUnitParam (rig.p, "ratio", 0, 5);
    const float raw[10] { 5, 5, 5, 5, 5, 0, 0, 0, 1, 0 };
    const auto s = UnitSettings::fromRawValues (raw, rig.rate());
    const float target = gainReductionDb (s, levelDbOf (0.500875f));

    // the slow memory rises with a 0.5 s time constant
    rig.runConstant (0.5f, 96000);
    EXPECT_NEAR (rig.unit().optoSlow, target * (1 - std::exp (-1.0)), 0.01 * target);
    rig.runConstant (0.5f, 192000 * 4);
    const float slow0 = rig.unit().optoSlow;
    EXPECT_NEAR (rig.unit().grEnvelope, target, 0.01f);

    // after 0.4 s of silence the envelope has fallen (60 ms) to half the slow
    // memory, which itself falls at the opto release rate (1.22 s at knob 5);
    // a one-pole chasing that decay lags it by 1 / (1 - 0.06 / release)
    const double lag = 1.0 / (1.0 - 0.06 / s.releaseSeconds);
    rig.runConstant (0.0f, (int) (0.4 * rig.rate()));
    const double slowAt = slow0 * std::exp (-0.4 / s.releaseSeconds);
    EXPECT_NEAR (rig.unit().optoSlow, slowAt, 0.01 * slowAt);
    EXPECT_NEAR (rig.unit().grEnvelope, 0.5 * rig.unit().optoSlow * lag, 0.01 * slowAt);
    EXPECT_LT (rig.unit().grEnvelope, 0.6 * rig.unit().optoSlow);

    rig.runConstant (0.0f, (int) (1.6 * rig.rate()));
    EXPECT_NEAR (rig.unit().grEnvelope, 0.5 * rig.unit().optoSlow * lag, 0.005 * slowAt);
    EXPECT_NEAR (rig.unit().optoSlow, slow0 * std::exp (-2.0 / s.releaseSeconds), 0.01 * slow0);
}

TEST (Links, ImageLinkFeedsBothDetectorsTheMean)
{
    CoreRig rig (2);
    rig.runConstant (0.5f, 4096, 0.0f);
    EXPECT_NEAR (rig.unit (0).detectorPeak, 0.5f * 0.500875f, 1e-6);
    EXPECT_NEAR (rig.unit (1).detectorPeak, 0.5f * 0.500875f, 1e-6);

    setParam (rig.p, "imageLink", 0);
    setParam (rig.p, "link", 0);
    rig.runConstant (0.5f, 8192, 0.0f);
    EXPECT_NEAR (rig.unit (0).detectorPeak, 0.500875f, 1e-6);
    EXPECT_LT (rig.unit (1).detectorPeak, 1e-8f);
}

TEST (Links, GainReductionLinkAppliesTheLargerReduction)
{
    for (bool link : { true, false })
    {
        CoreRig rig (2);
        setParam (rig.p, "imageLink", 0);
        setParam (rig.p, "link", link ? 1.0f : 0.0f);
        rig.runConstant (0.5f, 48000, 0.01f);
        const float left = rig.p.meters[0].grDb.load(), right = rig.p.meters[1].grDb.load();
        EXPECT_GT (left, 5.0f);
        EXPECT_FLOAT_EQ (right, link ? left : 0.0f);
    }

    // a powered-off unit adds nothing, gets the other's reduction in its wet
    // path, yet outputs dry and reports nothing
    CoreRig rig (2);
    setParam (rig.p, "imageLink", 0);
    setUnitParam (rig.p, "power", 0, 0);
    rig.p.prepareToPlay (192000.0, 512);
    std::vector<std::vector<float>> ch { std::vector<float> (4096, 0.01f), std::vector<float> (4096, 0.5f) };
    rig.run (ch);
    EXPECT_FLOAT_EQ (rig.p.meters[0].grDb.load(), 0.0f);
    EXPECT_FLOAT_EQ (rig.p.meters[0].distortionPercent.load(), 0.0f);
    EXPECT_GT (rig.p.meters[1].grDb.load(), 5.0f);
    for (float x : ch[0])
        ASSERT_EQ (x, 0.01f);

    // unit 1 loud, unit 0 powered off: with the link off unit 1 stays alone
    setUnitParam (rig.p, "power", 0, 1);
    setUnitParam (rig.p, "power", 1, 0);
    rig.p.prepareToPlay (192000.0, 512);
    rig.runConstant (0.01f, 48000, 0.5f);
    EXPECT_FLOAT_EQ (rig.p.meters[0].grDb.load(), 0.0f); // unit 1 is off: it contributes nothing
}

TEST (Crossfades, BypassAndPowerRampToTheDryInputIn20ms)
{
    for (const char* name : { "bypass", "power" })
    {
        const bool isBypass = std::string (name) == "bypass";
        CoreRig rig;
        const int ramp = (int) std::floor (0.02 * rig.rate());
        ASSERT_EQ (ramp, 3840);

        std::vector<float> in ((size_t) (ramp * 3));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = sine ((int) i, 1000.0, rig.rate(), 0.5f);

        auto wetRun = in;
        std::vector<std::vector<float>> ch { wetRun };
        rig.run (ch); // compressing, fully wet
        EXPECT_GT (rig.p.meters[0].grDb.load(), 3.0f);

        setUnitParam (rig.p, name, 0, isBypass ? 1.0f : 0.0f);
        ch = { in };
        rig.run (ch);

        // inside the ramp the output is not yet the input; from its end on it
        // is the input exactly
        float midway = 0.0f;
        for (size_t i = (size_t) ramp / 2 - 200; i < (size_t) ramp / 2 + 200; ++i)
            midway = std::max (midway, std::abs (ch[0][i] - in[i]));
        if (isBypass)
            EXPECT_GT (midway, 0.05f); // half of the compressed signal, half of the dry one
        else
            EXPECT_LT (midway, 0.01f); // power off drops the gain reduction at once; only the colour fades
        EXPECT_GT (midway, 0.0f);
        EXPECT_NE (ch[0][(size_t) ramp - 2], in[(size_t) ramp - 2]);
        for (size_t i = (size_t) ramp; i < in.size(); ++i)
            ASSERT_EQ (ch[0][i], in[i]) << name << " at " << i;

        // bypass keeps metering; power off reports no reduction
        if (isBypass)
            EXPECT_GT (rig.p.meters[0].grDb.load(), 3.0f);
        else
            EXPECT_EQ (rig.p.meters[0].grDb.load(), 0.0f);
    }
}

TEST (SignalPath, MonoBlockLeavesUnitTwoFrozen)
{
    VornClampAudioProcessor p;
    p.prepareToPlay (192000.0, 512);
    p.units[1].grEnvelope = 3.0f;
    p.units[1].detectorPeak = 0.25f;

    std::vector<float> left (1024, 0.5f);
    float* ptrs[1] { left.data() };
    juce::dsp::AudioBlock<float> block (ptrs, 1, left.size());
    p.processCore (block);

    EXPECT_EQ (p.units[1].grEnvelope, 3.0f);
    EXPECT_EQ (p.units[1].detectorPeak, 0.25f);
    EXPECT_EQ (p.meters[1].grDb.load(), 0.0f);
    EXPECT_EQ (p.meters[1].distortionPercent.load(), 0.0f);
    EXPECT_EQ (p.meters[1].outDb.load(), -100.0f);
    // unit 0 alone: neither link acts, its detector sees its own signal
    EXPECT_NEAR (p.units[0].detectorPeak, 0.500875f, 1e-6);
}

TEST (SignalPath, ExternalKeyWithoutChannelsReleasesToNothing)
{
    CoreRig rig;
    rig.runConstant (0.5f, 48000);
    ASSERT_GT (rig.unit().grEnvelope, 5.0f);
    rig.p.scExternalOn = true; // no side-chain channels in the view
    rig.runConstant (0.5f, 192000 * 4);
    EXPECT_LT (rig.unit().grEnvelope, 0.01f);
    EXPECT_EQ (rig.unit().detectorPeak, 0.0f); // flushed, not denormal
}

TEST (SignalPath, SidechainIndexHoldsEachHostSampleForTheFactor)
{
    // 48 kHz host rate: four times oversampled
    VornClampAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    ASSERT_EQ (p.oversamplingFactor, 4);

    // host block of 1000 samples, side-chain impulse at host sample 770; the
    // chunk from 768 sees it at its oversampled samples 8 to 11
    std::vector<float> key (1000, 0.0f);
    key[770] = 0.5f;
    p.scExternalOn = true;
    p.scView.channels[0] = key.data();
    p.scView.numChannels = 1;
    p.scView.numSamples = 1000;
    p.chunkStart = 768;

    std::vector<float> left (4 * 232, 0.0f), right (4 * 232, 0.0f);
    float* ptrs[2] { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (ptrs, 2, left.size());

    auto first = block.getSubBlock (0, 8);
    p.processCore (first);
    EXPECT_EQ (p.units[0].detectorPeak, 0.0f); // oversampled 0..7 are host samples 768 and 769
    EXPECT_EQ (p.units[1].detectorPeak, 0.0f);

    p.prepareToPlay (48000.0, 256);
    auto twelve = block.getSubBlock (0, 12);
    p.processCore (twelve);
    // a mono key feeds both units; samples 8..11 held the impulse
    EXPECT_EQ (p.units[0].detectorPeak, 0.5f);
    EXPECT_EQ (p.units[1].detectorPeak, 0.5f);

    // the index stops at the last side-chain sample of the host block
    p.prepareToPlay (48000.0, 256);
    p.scView.numSamples = 771;
    p.processCore (block);
    EXPECT_NEAR (p.units[0].detectorPeak, 0.5f, 1e-6);
}
} // namespace
