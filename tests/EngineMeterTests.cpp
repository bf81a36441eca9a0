#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace
{
// Runs a 1 kHz sine of the given amplitude (after the input gain) through
// unit 0 alone at 192 kHz for 0.3 s and returns the distortion reading.
float distortionOf (float audioMode, float amplitude, float ratio = 0)
{
    VornClampAudioProcessor p;
    setUnitParam (p, "audio", 0, audioMode);
    setUnitParam (p, "ratio", 0, ratio);
    p.prepareToPlay (192000.0, 512);
    juce::ScopedNoDenormals noDenormals;

    const int n = 192000 * 3 / 10;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = sine (i, 1000.0, 192000.0, amplitude);
    float* ptrs[1] { x.data() };
    juce::dsp::AudioBlock<float> block (ptrs, 1, (size_t) n);
    p.processCore (block);
    return p.meters[0].distortionPercent.load();
}

// The harmonic distortion of a memoryless curve on a sine of amplitude A,
// in percent of the fundamental, by numeric Fourier analysis in double.
template <typename Curve>
double harmonicPercent (Curve curve, double a)
{
    const int n = 1 << 14;
    double mean = 0, meanSq = 0, b1 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double th = 2 * M_PI * i / n, v = curve (a * std::sin (th));
        mean += v / n;
        meanSq += v * v / n;
        b1 += 2 * v * std::sin (th) / n;
    }
    return 100.0 * std::sqrt (meanSq - mean * mean - b1 * b1 / 2) / (b1 / std::sqrt (2.0));
}

TEST (DistortionMeter, ReadsTheAddedHarmonics)
{
    const auto colour = [] (double x) { return x + 0.0035 * x * x; };

    // the colour's 0.0035 x^2 term alone: 0.175 A %
    const float clean = distortionOf (0, 0.5f);
    EXPECT_NEAR (clean, 0.175f * 0.5f, 0.002f);
    EXPECT_NEAR (clean, harmonicPercent (colour, 0.5), 0.002);

    const float dist2 = distortionOf (2, 0.5f);
    EXPECT_NEAR (dist2, harmonicPercent ([&] (double x) { const double y = colour (x); return y + 0.06 * y * y; }, 0.5),
                 0.02);
    const float dist3 = distortionOf (4, 0.5f);
    EXPECT_NEAR (dist3, harmonicPercent ([&] (double x) { return std::tanh (1.6 * colour (x)) / 1.6; }, 0.5), 0.05);
    EXPECT_GT (dist2, 10 * clean);
    EXPECT_GT (dist3, dist2);

    EXPECT_EQ (distortionOf (4, 0.0f), 0.0f); // silence reads nothing
    EXPECT_EQ (distortionOf (0, 0.0f), 0.0f);

    // gain reduction scales residual and clean alike: the same reading
    EXPECT_NEAR (distortionOf (0, 0.5f, 4), clean, 0.003f);
}

TEST (DistortionMeter, WindowFormula)
{
    // a residual that is the clean signal scaled (a pure level change) reads 0
    const double ec = 3.0, k = 0.1;
    EXPECT_EQ (windowDistortionPercent (k * k * ec, ec, k * ec), 0.0f);
    // an uncorrelated residual of a tenth of the RMS reads 10 %
    EXPECT_NEAR (windowDistortionPercent (0.01 * ec, ec, 0.0), 10.0f, 1e-5);
    // both: the level change goes to the reference
    EXPECT_NEAR (windowDistortionPercent (0.01 * ec + k * k * ec, ec, k * ec), 100.0 * 0.1 / 1.1, 1e-4);
    EXPECT_EQ (windowDistortionPercent (1.0, 0.0, 0.0), 0.0f);
    EXPECT_EQ (windowDistortionPercent (1.0, 1e-13, 0.0), 0.0f);
    EXPECT_EQ (windowDistortionPercent (1.0, 1.0, -1.0), 0.0f); // no reference left
}

TEST (DistortionMeter, WindowIsFiftyMilliseconds)
{
    for (double rate : { 176400.0, 192000.0 })
    {
        VornClampAudioProcessor p;
        p.prepareToPlay (rate, 512);
        const int window = rate == 176400.0 ? 8820 : 9600;
        juce::ScopedNoDenormals noDenormals;
        std::vector<float> x ((size_t) window - 1), y ((size_t) 1);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = sine ((int) i, 1000.0, rate, 0.5f);
        y[0] = sine (window - 1, 1000.0, rate, 0.5f);
        float* px[1] { x.data() };
        float* py[1] { y.data() };
        juce::dsp::AudioBlock<float> a (px, 1, x.size()), b (py, 1, 1);
        p.processCore (a);
        EXPECT_EQ (p.units[0].windowCount, window - 1);
        EXPECT_EQ (p.meters[0].distortionPercent.load(), 0.0f);
        p.processCore (b);
        EXPECT_EQ (p.units[0].windowCount, 0);
        EXPECT_GT (p.meters[0].distortionPercent.load(), 0.0f);
    }
}

TEST (Meters, OutputPeakAndFloors)
{
    VornClampAudioProcessor p;
    setUnitParam (p, "ratio", 0, 0);
    setUnitParam (p, "bypass", 1, 1);
    p.prepareToPlay (192000.0, 512);

    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    left[100] = 0.25f;
    right[200] = 1e-6f; // -120 dB reads as the floor
    float* ptrs[2] { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (ptrs, 2, 512);
    setParam (p, "link", 0);
    setParam (p, "imageLink", 0);
    p.processCore (block);
    EXPECT_NEAR (p.meters[0].outDb.load(), 20.0f * std::log10 (0.25f + 0.0035f * 0.0625f), 1e-3);
    EXPECT_EQ (p.meters[1].outDb.load(), -100.0f);

    // a bypassed unit keeps metering; its output peak is the dry signal's
    right.assign (512, 0.0f);
    right[3] = 0.5f;
    for (int k = 0; k < 3; ++k)
    {
        left.assign (512, 0.5f);
        p.processCore (block);
    }
    EXPECT_GT (p.meters[1].grDb.load(), 0.0f);
    EXPECT_NEAR (p.meters[1].outDb.load(), 20.0f * std::log10 (0.5f), 1e-4);
}
} // namespace
