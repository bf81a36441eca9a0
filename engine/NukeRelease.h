#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The "Nuke" ballistics release faster the more gain reduction they hold: at
// envelope env (dB, above 0) the release coefficient is
//   timeToCoef (releaseSeconds * (0.75 e^(-env/12) + 0.25), rate),
// with every step after the envelope rounded to single precision.

// e^x in double precision for x in [-80, 0], within a few units in the last
// place of a double: far closer than the single-precision results taken
// from it need.
inline double expDouble (double x)
{
    // x / ln 2 rounded to the nearest integer: adding and taking off 1.5 * 2^52
    // leaves no fraction bits (the rounding mode is always to nearest here).
    const double k = (x * 1.4426950408889634 + 6755399441055744.0) - 6755399441055744.0;
    const double r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double p01 = 1.0 + r, p23 = 0.5 + r * (1.0 / 6.0), p45 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const double p67 = (1.0 / 720.0) + r * (1.0 / 5040.0), p89 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const double p1011 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const double p = (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * (p89 + r2 * p1011);
    return p * __builtin_bit_cast (double, (std::int64_t) (1023 + (std::int64_t) k) << 52);
}

// The release coefficient step by step as the formula reads, both
// exponentials evaluated in double precision and each rounded once to single
// precision, where the C runtime's result is the correctly rounded one (or
// within half a unit of it).
float nukeReleaseCoefStepwise (float env, float releaseSeconds, double rate);

// The release coefficient of one release time and rate as a curve over the
// envelope: quadratic segments a quarter of a dB wide, so that the sample
// loop waits for few operations per step. Where the curve cannot tell which
// single-precision value the stepwise evaluation rounds to, it asks the
// stepwise evaluation: both always give the same coefficient.
class NukeReleaseCurve
{
public:
    // Fits the curve to a release time and rate, unless it already fits them.
    void fit (float releaseSeconds, double rate);

    // The segment whose centre lies nearest to env, or -1 where the curve is
    // not used.
    int segmentNear (float env) const
    {
        const double e = (double) env;
        if (! (usable && e >= 0.0 && e < maxEnvelopeDb))
            return -1;
        // env rounded to a quarter of a dB: adding and taking off 1.5 * 2^50
        // leaves two fraction bits, the lowest bits of the sum count quarters.
        const double shifted = e + 1688849860263936.0;
        return (int) (__builtin_bit_cast (std::uint64_t, shifted) & (numSegments - 1));
    }

    float coefficient (float env) const { return coefficient (env, segmentNear (env)); }

    // The coefficient at env from a segment found for a nearby envelope (the
    // release moves the envelope by little more than a hundredth of a dB per
    // step), so that the loop need not wait for the segment of env itself.
    // A segment reaches a quarter of a dB either side of its centre; further
    // off, the nearest segment serves.
    float coefficient (float env, int segment) const
    {
        const double e = (double) env;
        if (segment < 0 || ! (std::abs (e - (double) segment / segmentsPerDb) <= reachDb))
        {
            segment = segmentNear (env);
            if (segment < 0)
                return nukeReleaseCoefStepwise (env, releaseSeconds, rate);
        }

        const auto& s = segments[(std::size_t) segment];
        const double c = (s.c0 + s.c1 * e) + s.c2 * (e * e);

        // Single precision rounds everything within the tolerance of c to
        // the same value only when both ends of that range round alike.
        const float rounded = (float) c;
        if (! (sameBits ((float) (c - tolerance), rounded) && sameBits ((float) (c + tolerance), rounded)))
            return nukeReleaseCoefStepwise (env, releaseSeconds, rate);
        return rounded;
    }

    static constexpr int segmentsPerDb = 4;
    static constexpr int numSegments = 256;                   // centres 0 to 63.75 dB
    static constexpr double reachDb = 0.25;
    static constexpr double maxEnvelopeDb = 63.875;          // the envelope never exceeds 60 dB
    static constexpr double largestInverseRateSeconds = 1.0 / 512.0; // beyond it the curve is not used

    // How far the curve's coefficient, before its rounding, may lie from the
    // stepwise one, for 1 / (rate * releaseSeconds).
    static double toleranceFor (double inverseRateSeconds);

private:
    template <typename Number>
    static bool sameBits (Number a, Number b)
    {
        return std::memcmp (&a, &b, sizeof (Number)) == 0;
    }

    // The coefficient near a segment's centre: c0 + c1 env + c2 env^2.
    struct Segment
    {
        double c0, c1, c2, unused;
    };

    alignas (32) std::array<Segment, numSegments> segments {};
    float releaseSeconds = -1.0f; // what the curve was fitted to
    double rate = -1.0;
    double tolerance = 0.0;
    bool usable = false;
};
