#include "engine/NukeRelease.h"

#include <algorithm>
#include <cmath>

float nukeReleaseCoefStepwise (float env, float releaseSeconds, double rate)
{
    const float x = -env / 12.0f;
    const float e = x >= -80.0f ? (float) expDouble ((double) x) : std::exp (x);
    const double seconds = (double) (releaseSeconds * (0.75f * e + 0.25f));
    const double y = -1.0 / (std::max (seconds, 0.000001) * rate);
    if (! (y >= -0.0078125))
        return (float) std::exp (y);
    // e^y by its series: the terms after y^6 / 720 are far below a double's
    // precision for |y| <= 1/128.
    const double y2 = y * y;
    return (float) ((1.0 + y) + y2 * ((0.5 + y * (1.0 / 6.0)) + y2 * ((1.0 / 24.0 + y * (1.0 / 120.0)) + y2 * (1.0 / 720.0))));
}

// Without the roundings the coefficient is c(env) = e^(-m h(env)), with
// m = 1 / (rate * releaseSeconds) and h(env) = 1 / (0.75 e^(-env/12) + 0.25).
// h is 4 s(env/12 - ln 3), s being the logistic function 1 / (1 + e^-z),
// whose derivatives follow from its value: s' = s (1 - s), s'' = s' (1 - 2s).
// Each segment is the quadratic Taylor polynomial of c at its centre, written
// as a polynomial in env itself.
void NukeReleaseCurve::fit (float seconds, double processRate)
{
    if (sameBits (seconds, releaseSeconds) && sameBits (processRate, rate))
        return;

    releaseSeconds = seconds;
    rate = processRate;
    const double m = 1.0 / (processRate * (double) seconds);
    usable = seconds >= 0.00001f && std::isfinite (m) && m > 0.0 && m <= largestInverseRateSeconds;
    tolerance = toleranceFor (m);
    if (! usable)
        return;

    for (int i = 0; i < numSegments; ++i)
    {
        const double env = (double) i / segmentsPerDb;
        const double s = 1.0 / (1.0 + 3.0 * std::exp (-env / 12.0));
        const double s1 = s * (1.0 - s);
        const double s2 = s1 * (1.0 - 2.0 * s);
        const double h = 4.0 * s, h1 = 4.0 * s1 / 12.0, h2 = 4.0 * s2 / 144.0;
        const double c = std::exp (-m * h);
        const double slope = -c * m * h1, curvature = c * (m * m * h1 * h1 - m * h2) / 2.0;
        segments[(std::size_t) i] = { c - slope * env + curvature * env * env, slope - 2.0 * curvature * env,
                                      curvature, 0.0 };
    }
}

// The stepwise evaluation rounds -env/12, e^x, 0.75 e, 0.75 e + 0.25 and the
// release time to single precision. Each rounding moves the release time by
// at most 2^-24 of itself (the first by less: |x| 0.75 e^x / (0.75 e^x + 0.25)
// stays below 1), so the two release times differ by less than 5 parts in
// 2^24; 8 leave room for the double-precision roundings. The exponent
// y = -1 / (rate * time), at most 4m in size, moves by the same share, and so
// does e^y (near 1) by that share of |y|. The quadratic's error is below
// |c'''| / 6 * reach^3, with |c'''| < m (|h'''| + 3m |h' h''| + m^2 |h'|^3),
// below 3e-4 m for m up to 1/512 (|h'| <= 1/12, |h''| <= 2.7e-3, |h'''| <= 2.9e-4).
// Its terms stay below 0.03, so each double-precision rounding in it and in
// its fit adds less than 1e-17.
double NukeReleaseCurve::toleranceFor (double m)
{
    const double roundings = 4.0 * m * (8.0 / 16777216.0);
    const double quadratic = 3e-4 * m / 6.0 * reachDb * reachDb * reachDb;
    return roundings + quadratic + 2e-15;
}
