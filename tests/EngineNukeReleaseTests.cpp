// The "Nuke" release coefficient: the fast curve against the stepwise
// evaluation, and the stepwise evaluation against the formula as written
// with the C runtime's exponentials.

#include "engine/KnobLaws.h"
#include "engine/NukeRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The coefficient as the formula reads, in the C runtime's single and double
// precision exponentials.
float plainCoefficient (float env, float releaseSeconds, double rate)
{
    const double seconds = releaseSeconds * (0.75f * std::exp (-env / 12.0f) + 0.25f);
    return (float) std::exp (-1.0 / (std::max (seconds, 1e-6) * rate));
}

// Envelopes from 0 to past the curve's end: a fine even grid, every segment
// edge and centre with its neighbouring floats, and a few far outside.
std::vector<float> envelopeTable()
{
    std::vector<float> envs;
    for (int i = 0; i <= 66 * 2048; ++i)
        envs.push_back ((float) i / 2048.0f + 1.0f / 16384.0f);
    for (int i = 0; i <= 66 * 8; ++i)
    {
        float above = (float) i / 8.0f, below = above;
        for (int k = 0; k < 8; ++k, above = std::nextafter (above, 100.0f), below = std::nextafter (below, 0.0f))
        {
            envs.push_back (above);
            envs.push_back (below);
        }
    }
    for (float e : { 1e-30f, 1e-7f, 59.999f, 60.0f, 63.874f, 63.876f, 80.0f, 500.0f, 1000.0f, 1e30f })
        envs.push_back (e);
    return envs;
}

struct ReleaseCase
{
    float knob;
    bool opto;
    double rate;
};

// Fastest to slowest release, at the processing rates of 8 kHz to 384 kHz
// hosts, and rates so low that the curve is not used.
const ReleaseCase releaseCases[] = {
    { 0.0f, false, 192000.0 }, { 0.0f, false, 176400.0 }, { 0.0f, false, 32000.0 }, { 0.0f, false, 100000.0 },
    { 2.5f, false, 192000.0 }, { 5.0f, false, 192000.0 }, { 7.5f, false, 88200.0 }, { 10.0f, false, 384000.0 },
    { 10.0f, true, 192000.0 }, { 0.0f, false, 4000.0 }, { 0.0f, false, 400.0 }, { 5.0f, false, 4.0 },
};
} // namespace

TEST (NukeRelease, CurveGivesTheStepwiseCoefficientEverywhere)
{
    const auto envs = envelopeTable();
    auto curve = std::make_unique<NukeReleaseCurve>();

    for (const auto& c : releaseCases)
    {
        const float seconds = releaseKnobToSeconds (c.knob, c.opto);
        curve->fit (seconds, c.rate);
        int mismatches = 0;
        for (float env : envs)
        {
            const float stepwise = nukeReleaseCoefStepwise (env, seconds, c.rate);
            // the segment of env itself, of envelopes within and beyond a
            // segment's reach, and none
            const int segments[] { curve->segmentNear (env), curve->segmentNear (env - 0.2f),
                                   curve->segmentNear (env + 0.3f), curve->segmentNear (env + 5.0f), -1 };
            for (int segment : segments)
            {
                const float fast = curve->coefficient (env, segment);
                if (bitsOf (fast) != bitsOf (stepwise) && ++mismatches <= 3)
                    ADD_FAILURE() << "knob " << c.knob << " rate " << c.rate << " env " << env << " segment "
                                  << segment << ": curve " << fast << ", stepwise " << stepwise;
            }
        }
        EXPECT_EQ (mismatches, 0) << "knob " << c.knob << " rate " << c.rate;
    }
}

TEST (NukeRelease, RefitsWhenTheReleaseOrRateChanges)
{
    auto curve = std::make_unique<NukeReleaseCurve>();
    const float slow = releaseKnobToSeconds (10.0f, false), fast = releaseKnobToSeconds (0.0f, false);
    curve->fit (slow, 192000.0);
    curve->fit (fast, 192000.0);
    EXPECT_EQ (bitsOf (curve->coefficient (12.0f)), bitsOf (nukeReleaseCoefStepwise (12.0f, fast, 192000.0)));
    curve->fit (fast, 96000.0);
    EXPECT_EQ (bitsOf (curve->coefficient (12.0f)), bitsOf (nukeReleaseCoefStepwise (12.0f, fast, 96000.0)));
}

TEST (NukeRelease, StepwiseMatchesThePlainFormula)
{
    const auto envs = envelopeTable();
    for (const auto& c : releaseCases)
    {
        const float seconds = releaseKnobToSeconds (c.knob, c.opto);
        std::size_t differing = 0;
        for (float env : envs)
        {
            const float stepwise = nukeReleaseCoefStepwise (env, seconds, c.rate);
            const float plain = plainCoefficient (env, seconds, c.rate);
            // One unit in the last place, or what a one-unit difference in
            // e^x makes of the coefficient where y = ln c is large.
            const double ulp = std::abs (std::nextafter (plain, 2.0f) - plain);
            const double allowed = std::max (ulp, std::abs (plain * std::log ((double) plain)) * 4.0 / 16777216.0);
            ASSERT_LE (std::abs ((double) stepwise - (double) plain), allowed)
                << "knob " << c.knob << " rate " << c.rate << " env " << env;
            differing += bitsOf (stepwise) != bitsOf (plain) ? 1u : 0u;
        }
        // only where the C runtime's single-precision e^x is not correctly rounded
        EXPECT_LE (differing, envs.size() / 1000) << "knob " << c.knob << " rate " << c.rate;
    }
}
