/*
 * Runs a two-unit dynamics processor over the host's audio. prepareToPlay picks an oversampling
 * factor from the host rate, designs each unit's filters for the resulting process rate and resets
 * all signal state. processHostBlock, reached from both the normal and the bypassed callback,
 * measures the side-chain, zeroes non-finite input and feeds chunks of at most chunkSize samples
 * through the oversampler into processCore. processCore works through 64-sample sub-blocks stage
 * by stage for both units: input gain and high-pass, colour and soft limit, detector filters and
 * peak, gain computer, ballistics, linking, output gain with distortion, then distortion meter, DC
 * blocker, dry/wet mix and meters. Each unit's recursive state lives in units and carries across
 * calls, and until prepareToPlay has run the input passes untouched.
 */
#include "engine/PluginProcessor.h"

#include "engine/KnobLaws.h"
#include "engine/NukeRelease.h"
#include "engine/UnitSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <emmintrin.h>

namespace
{
// A host rate that is not a positive finite number gets no oversampling; the
// coefficients are then computed for this rate so that they stay finite.
constexpr double fallbackProcessRate = 48000.0;

// A NaN fails both tests, so it counts as unusable just like zero, negative values and infinities.
bool isUsableRate (double rate) { return std::isfinite (rate) && rate > 0.0; }

void designFirstOrderHighPass (Biquad& f, double k)
{
    f.b0 = (float) (1.0 / (k + 1.0));
    f.b1 = -f.b0;
    f.b2 = 0.0f;
    f.a1 = (float) ((k - 1.0) / (k + 1.0));
    f.a2 = 0.0f;
    f.clearState();
}

// Second-order high-pass from w in radians per sample, every coefficient divided by a0. b0 + b1 +
// b2 sums to zero, so a constant input is removed completely.
void designHighPass (Biquad& f, double w, double qTimesTwo)
{
    const double sinW = std::sin (w), cosW = std::cos (w);
    const double alpha = sinW / qTimesTwo;
    const double a0 = 1.0 + alpha;
    f.b0 = (float) (0.5 * (1.0 + cosW) / a0);
    f.b1 = (float) (-(1.0 + cosW) / a0);
    f.b2 = f.b0;
    f.a1 = (float) (-2.0 * cosW / a0);
    f.a2 = (float) ((1.0 - alpha) / a0);
    f.clearState();
}

// amplitude multiplies alpha in the numerator and divides it in the denominator; with amplitude 1
// the numerator and denominator coefficients come out equal, and b1 and a1 always share one value.
void designPeak (Biquad& f, double w, double qTimesTwo, double amplitude)
{
    const double sinW = std::sin (w), cosW = std::cos (w);
    const double alpha = sinW / qTimesTwo;
    const double a0 = 1.0 + alpha / amplitude;
    f.b0 = (float) ((1.0 + alpha * amplitude) / a0);
    f.b1 = (float) (-2.0 * cosW / a0);
    f.a1 = f.b1;
    f.b2 = (float) ((1.0 - alpha * amplitude) / a0);
    f.a2 = (float) ((1.0 - alpha / amplitude) / a0);
    f.clearState();
}

// Relaxed load: the parameter value is read once per call with no ordering against other memory.
float rawValue (const UnitDsp& unit, int index)
{
    return unit.raw[index]->load (std::memory_order_relaxed);
}

bool isFinite (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // Inf and NaN are exactly the floats whose exponent bits are all ones, whatever the sign and
    // mantissa.
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Replaces every sample that is not a finite number by 0. Finite samples are
// left exactly as they are. Returns whether anything was replaced.
bool zeroNonFinite (float* samples, int numSamples)
{
    // The first pass ORs one flag per sample with no branch, so it can vectorise; an all-finite
    // buffer costs only this pass, and the second pass runs only when something was found.
    std::uint32_t bad = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        bad |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }

    if (bad == 0)
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (! isFinite (samples[i]))
            samples[i] = 0.0f;
    return true;
}

bool holdsNonFinite (const Biquad& f) { return ! (isFinite (f.s1) && isFinite (f.s2)); }

// Whether any recursive state of the unit has turned into a NaN or an
// infinity, which it would otherwise keep for good.
bool holdsNonFinite (const UnitDsp& u)
{
    // The double window sums are tested with std::isfinite, the float states with the bit test.
    return holdsNonFinite (u.audioHp1) || holdsNonFinite (u.audioHp2)
        || holdsNonFinite (u.detectorHp) || holdsNonFinite (u.detector6k)
        || ! (isFinite (u.grEnvelope) && isFinite (u.optoSlow) && isFinite (u.detectorPeak)
              && isFinite (u.dcState) && isFinite (u.residualState))
        || ! (std::isfinite (u.sumResidualSq) && std::isfinite (u.sumCleanSq) && std::isfinite (u.sumCross));
}

// The sample loop runs in sub-blocks of this many samples: each stage of the
// path runs over a whole sub-block before the next, so that the stages
// without a recursion vectorise and the recursions of both units overlap.
constexpr int subBlock = 64;

// Reinterpret the bits with no numeric conversion; both types are four bytes, as
// __builtin_bit_cast requires.
inline float floatFromBits (std::int32_t bits) { return __builtin_bit_cast (float, bits); }
inline std::int32_t bitsFromFloat (float x) { return __builtin_bit_cast (std::int32_t, x); }

// e^x within about one unit in the last place, for x in [-87, 88]; free of
// branches so that loops over it vectorise.
inline float expApprox (float x)
{
    // The clamp keeps n + 127 inside the exponent field built at the end: x = 88 gives n = 127 and
    // x = -87 gives n = -126, so the bit pattern never wraps.
    x = std::min (std::max (x, -87.0f), 88.0f);
    const float fx = x * 1.44269504088896341f + 0.5f;
    // Truncation rounds towards zero; the next step turns it into floor. For fx = -2.3 truncation
    // gives -2, which is above fx, so n becomes -3.
    float n = (float) (std::int32_t) fx;
    n = n > fx ? n - 1.0f : n;
    // The reduction subtracts n times a constant split into two terms applied one after the other,
    // so little precision is lost before the polynomial in the reduced x.
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;
    const float z = x * x;
    float y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    // Scales by 2 to the power n, built directly by shifting n + 127 into the exponent bits.
    return y * floatFromBits (((std::int32_t) n + 127) << 23);
}

// Natural logarithm of a positive normal number, within about one unit in
// the last place; free of branches.
inline float logApprox (float x)
{
    const std::int32_t bits = bitsFromFloat (x);
    // Splits x into an exponent e and a mantissa m in [0.5, 1) by forcing m's exponent bits; x =
    // 1.0 gives e = 1 and m = 0.5.
    float e = (float) ((bits >> 23) - 126);
    float m = floatFromBits ((bits & 0x007fffff) | 0x3f000000);
    // Small mantissas are doubled and e lowered by one, so m - 1 stays near zero where the
    // polynomial is accurate; x = 1.0 ends with e = 0, m = 0 and returns 0.
    const bool low = m < 0.707106781186547524f;
    e = low ? e - 1.0f : e;
    m = low ? m + m - 1.0f : m - 1.0f;
    const float z = m * m;
    float y = 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y += e * -2.12194440e-4f;
    y += -0.5f * z;
    return m + y + e * 0.693359375f;
}

// tanh within a few units in the last place; free of branches.
inline float tanhApprox (float x)
{
    // The clamp at 10 keeps exp(2a) far from overflow; tanh of 10 already rounds to 1 in single
    // precision.
    const float a = std::min (std::abs (x), 10.0f);
    const float s = a * a;
    float small = -5.70498872745e-3f;
    small = small * s + 2.06390887954e-2f;
    small = small * s - 5.37397155531e-2f;
    small = small * s + 1.33314422036e-1f;
    small = small * s - 3.33332819422e-1f;
    small = small * s * a + a;
    // Both forms are always computed and one is chosen, with no branch; the polynomial serves
    // below 0.625, where 1 - 2/(e^2a + 1) would lose digits to cancellation.
    const float large = 1.0f - 2.0f / (expApprox (a + a) + 1.0f);
    const float t = a < 0.625f ? small : large;
    return x < 0.0f ? -t : t;
}

// Four lanes at a time (SSE2, part of every x86-64 processor): the same
// operations in the same order as the scalar functions above.
using Lanes = __m128;

inline Lanes lanes (float x) { return _mm_set1_ps (x); }
// Bitwise blend: each lane takes a where mask is all ones and b where it is all zeros, the two
// patterns the SSE compares produce.
inline Lanes select (Lanes mask, Lanes a, Lanes b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
// Clears only the sign bit, the one bit that -0.0f has set.
inline Lanes absLanes (Lanes x) { return _mm_andnot_ps (lanes (-0.0f), x); }

// Mirrors expApprox lane by lane; the compare gives all ones where truncation overshot, and ANDing
// it with 1.0 subtracts exactly 1 in those lanes.
inline Lanes expLanes (Lanes x)
{
    x = _mm_min_ps (_mm_max_ps (x, lanes (-87.0f)), lanes (88.0f));
    const Lanes fx = _mm_add_ps (_mm_mul_ps (x, lanes (1.44269504088896341f)), lanes (0.5f));
    Lanes n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (fx));
    n = _mm_sub_ps (n, _mm_and_ps (_mm_cmpgt_ps (n, fx), lanes (1.0f)));
    x = _mm_sub_ps (x, _mm_mul_ps (n, lanes (0.693359375f)));
    x = _mm_sub_ps (x, _mm_mul_ps (n, lanes (-2.12194440e-4f)));
    const Lanes z = _mm_mul_ps (x, x);
    Lanes y = lanes (1.9875691500e-4f);
    y = _mm_add_ps (_mm_mul_ps (y, x), lanes (1.3981999507e-3f));
    y = _mm_add_ps (_mm_mul_ps (y, x), lanes (8.3334519073e-3f));
    y = _mm_add_ps (_mm_mul_ps (y, x), lanes (4.1665795894e-2f));
    y = _mm_add_ps (_mm_mul_ps (y, x), lanes (1.6666665459e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, x), lanes (5.0000001201e-1f));
    y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (y, z), x), lanes (1.0f));
    // n holds whole numbers, so converting it back to integers is exact before it goes into the
    // exponent field.
    const __m128i e = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (y, _mm_castsi128_ps (e));
}

inline Lanes logLanes (Lanes x)
{
    const __m128i bits = _mm_castps_si128 (x);
    // A logical shift is used; it agrees with logApprox's shift only for positive inputs, the
    // domain both functions are written for.
    Lanes e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
    Lanes m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                              _mm_set1_epi32 (0x3f000000)));
    const Lanes low = _mm_cmplt_ps (m, lanes (0.707106781186547524f));
    e = _mm_sub_ps (e, _mm_and_ps (low, lanes (1.0f)));
    // m is added to itself only in the low lanes before 1 is subtracted, matching the two cases of
    // logApprox.
    m = _mm_sub_ps (_mm_add_ps (m, _mm_and_ps (low, m)), lanes (1.0f));
    const Lanes z = _mm_mul_ps (m, m);
    Lanes y = lanes (7.0376836292e-2f);
    y = _mm_sub_ps (_mm_mul_ps (y, m), lanes (1.1514610310e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), lanes (1.1676998740e-1f));
    y = _mm_sub_ps (_mm_mul_ps (y, m), lanes (1.2420140846e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), lanes (1.4249322787e-1f));
    y = _mm_sub_ps (_mm_mul_ps (y, m), lanes (1.6668057665e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), lanes (2.0000714765e-1f));
    y = _mm_sub_ps (_mm_mul_ps (y, m), lanes (2.4999993993e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), lanes (3.3333331174e-1f));
    y = _mm_mul_ps (_mm_mul_ps (y, m), z);
    y = _mm_add_ps (y, _mm_mul_ps (e, lanes (-2.12194440e-4f)));
    y = _mm_add_ps (y, _mm_mul_ps (lanes (-0.5f), z));
    return _mm_add_ps (_mm_add_ps (m, y), _mm_mul_ps (e, lanes (0.693359375f)));
}

inline Lanes tanhLanes (Lanes x)
{
    const Lanes a = _mm_min_ps (absLanes (x), lanes (10.0f));
    const Lanes s = _mm_mul_ps (a, a);
    Lanes small = lanes (-5.70498872745e-3f);
    small = _mm_add_ps (_mm_mul_ps (small, s), lanes (2.06390887954e-2f));
    small = _mm_sub_ps (_mm_mul_ps (small, s), lanes (5.37397155531e-2f));
    small = _mm_add_ps (_mm_mul_ps (small, s), lanes (1.33314422036e-1f));
    small = _mm_sub_ps (_mm_mul_ps (small, s), lanes (3.33332819422e-1f));
    small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (small, s), a), a);
    const Lanes large = _mm_sub_ps (lanes (1.0f), _mm_div_ps (lanes (2.0f), _mm_add_ps (expLanes (_mm_add_ps (a, a)), lanes (1.0f))));
    const Lanes t = select (_mm_cmplt_ps (a, lanes (0.625f)), small, large);
    // Negative lanes take 0 - t, keeping tanh odd; an input of -0 is not below 0 and returns +0.
    return select (_mm_cmplt_ps (x, _mm_setzero_ps()), _mm_sub_ps (_mm_setzero_ps(), t), t);
}

// Horizontal maximum: the first shuffle swaps the 64-bit halves, the second swaps neighbours,
// leaving the largest of all four lanes in lane 0.
inline float largest (Lanes v, float start)
{
    v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)));
    v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
    return std::max (start, _mm_cvtss_f32 (v));
}

// The largest of x[0..n), at least `start`.
float largestOf (const float* x, int n, float start)
{
    // Four at a time, then up to three leftovers one by one; seeding the lanes with start makes n
    // = 0 return start.
    const int whole = n & ~3;
    Lanes most = lanes (start);
    for (int k = 0; k < whole; k += 4)
        most = _mm_max_ps (most, _mm_loadu_ps (x + k));
    float result = largest (most, start);
    for (int k = whole; k < n; ++k)
        result = std::max (result, x[k]);
    return result;
}

// The gain computer of gainReductionDb over a run of detector peaks.
void gainReductionRun (const UnitSettings& s, const float* peak, float* gr, int n)
{
    // Below threshold - knee/2 nothing, above threshold + knee/2 slope times the overshoot, and
    // between them slope * (over + knee/2)^2 / (2 knee), which meets both. Example: threshold -20
    // dB, knee 10 dB, slope 0.75 and a level of -20 dB give over = 0, t = 5 and 0.75 * 25 / 20 =
    // 0.9375 dB.
    const float thr = s.thresholdDb, knee = s.kneeDb, slope = s.slope, twoKnee = 2.0f * knee, halfKnee = knee / 2.0f;
    const bool hardKnee = knee <= 0.0f, british = s.british;

    const int whole = n & ~3;
    // Settings that hold for the whole run become all-ones or all-zeros masks, so every lane takes
    // the same branch with no test inside the loop.
    const Lanes hardMask = _mm_castsi128_ps (_mm_set1_epi32 (hardKnee ? -1 : 0));
    const Lanes britishMask = _mm_castsi128_ps (_mm_set1_epi32 (british ? -1 : 0));
    for (int k = 0; k < whole; k += 4)
    {
        // The 1e-9 keeps the logarithm's argument a positive normal number even for a silent peak;
        // the result is turned into dB and floored at -140.
        const Lanes p = _mm_add_ps (_mm_loadu_ps (peak + k), lanes (1e-9f));
        const Lanes level = _mm_max_ps (_mm_mul_ps (lanes (8.68588963806503655f), logLanes (p)), lanes (-140.0f));
        const Lanes over = _mm_sub_ps (level, lanes (thr));
        const Lanes straight = _mm_mul_ps (_mm_max_ps (over, _mm_setzero_ps()), lanes (slope));
        const Lanes t = _mm_add_ps (over, lanes (halfKnee));
        // Computed even for a hard knee, where twoKnee may be 0; the all-ones hard mask then makes
        // the select take straight bit for bit.
        const Lanes soft = _mm_div_ps (_mm_mul_ps (lanes (slope), _mm_mul_ps (t, t)), lanes (twoKnee));
        const Lanes twoOver = _mm_mul_ps (lanes (2.0f), over);
        const Lanes hard = _mm_or_ps (hardMask, _mm_cmpge_ps (twoOver, lanes (knee)));
        const Lanes inside = _mm_cmpgt_ps (twoOver, lanes (-knee));
        Lanes g = select (hard, straight, _mm_and_ps (inside, soft));
        // The british setting adds 0.35 dB per dB over threshold on top of the curve, only above
        // threshold and before the 60 dB cap.
        const Lanes extra = _mm_and_ps (_mm_and_ps (britishMask, _mm_cmpgt_ps (over, _mm_setzero_ps())),
                                        _mm_mul_ps (lanes (0.35f), over));
        g = _mm_add_ps (g, extra);
        _mm_storeu_ps (gr + k, _mm_min_ps (g, lanes (60.0f)));
    }

    // The up to three remaining samples take the scalar forms of the same steps.
    for (int k = whole; k < n; ++k)
    {
        const float level = std::max (8.68588963806503655f * logApprox (peak[k] + 1e-9f), -140.0f);
        const float over = level - thr;
        const float straight = std::max (over, 0.0f) * slope;
        const float t = over + halfKnee;
        const float soft = slope * (t * t) / twoKnee;
        float g = (hardKnee || 2.0f * over >= knee) ? straight : (2.0f * over > -knee ? soft : 0.0f);
        g = (british && over > 0.0f) ? g + 0.35f * over : g;
        gr[k] = std::min (g, 60.0f);
    }
}

// 10^(-a/20) over a run of gain reductions in dB.
void gainFromReduction (const float* a, float* gain, int n)
{
    // The scale turns dB into a natural exponent so the exponential can do the power of ten; 6 dB
    // of reduction gives a gain of about 0.501.
    const int whole = n & ~3;
    for (int k = 0; k < whole; k += 4)
        _mm_storeu_ps (gain + k, expLanes (_mm_mul_ps (_mm_loadu_ps (a + k), lanes (-0.115129254649702284f))));
    for (int k = whole; k < n; ++k)
        gain[k] = expApprox (a[k] * -0.115129254649702284f);
}

// The "Dist 3" curve tanh(1.6 w) / 1.6 over a run, adding what it changes to
// the residual.
void thirdOrderRun (float* wet, float* residual, int n)
{
    // Adding t - w to the residual leaves wet minus residual unchanged. Example: w = 1 gives t of
    // about 0.576, so the residual drops by about 0.424.
    const int whole = n & ~3;
    for (int k = 0; k < whole; k += 4)
    {
        const Lanes w = _mm_loadu_ps (wet + k);
        const Lanes t = _mm_div_ps (tanhLanes (_mm_mul_ps (lanes (1.6f), w)), lanes (1.6f));
        _mm_storeu_ps (residual + k, _mm_add_ps (_mm_loadu_ps (residual + k), _mm_sub_ps (t, w)));
        _mm_storeu_ps (wet + k, t);
    }
    for (int k = whole; k < n; ++k)
    {
        const float t = tanhApprox (1.6f * wet[k]) / 1.6f;
        residual[k] += t - wet[k];
        wet[k] = t;
    }
}

// The linear peak below which the gain computer certainly gives 0 (a little
// under the knee's lower edge), or a negative value when it may never be
// skipped.
float noReductionBelow (const UnitSettings& s)
{
    // With ratioIndex 0 no peak can exceed the largest float, so the gain computer is always
    // skipped.
    if (s.ratioIndex == 0)
        return std::numeric_limits<float>::max();
    // Example: threshold -20 dB and knee 10 dB put the edge at -25 dB; 0.01 dB lower is about
    // 0.0562 linear. Subtracting 1e-9 matches the 1e-9 the gain computer adds before its
    // logarithm.
    const float edgeDb = s.thresholdDb - std::max (s.kneeDb, 0.0f) / 2.0f;
    return std::pow (10.0f, (edgeDb - 0.01f) / 20.0f) - 1e-9f;
}

// Bitwise equality: unlike ==, it treats a NaN as equal to itself and +0 and -0 as different, so
// equal bits give equal results.
bool sameBits (float a, float b) { return bitsFromFloat (a) == bitsFromFloat (b); }

// The distortion meter's high-pass of the residual (the residual less its
// 10 Hz low-pass) and the DC blocker's 1 Hz low-pass of the wet signal. All
// units' recursions run in one loop, so that they overlap.
struct OnePoles
{
    // Taken from coef10Hz and coef1Hz, with their complements computed once per sub-block.
    float c10, oneMinusC10, c1, oneMinusC1;

    // Writes the high-passed residual to highPassed and the DC estimate
    // before each sample's update to dcBefore.
    template <int numUnits>
    void run (UnitDsp* unit, const float (*residual)[subBlock], const float (*wet)[subBlock],
              float (*highPassed)[subBlock], float (*dcBefore)[subBlock], int n) const
    {
        // The states move into local arrays for the run and are written back to unit once at the
        // end.
        float res[(std::size_t) numUnits], dc[(std::size_t) numUnits];
        for (int u = 0; u < numUnits; ++u)
        {
            res[u] = unit[u].residualState;
            dc[u] = unit[u].dcState;
        }
        for (int k = 0; k < n; ++k)
            for (int u = 0; u < numUnits; ++u)
            {
                // The low-pass state is read before it is updated, so each output uses the
                // previous sample's state; with units in the inner loop, the independent
                // recursions interleave.
                highPassed[u][k] = residual[u][k] - res[u];
                res[u] = oneMinusC10 * residual[u][k] + c10 * res[u];
                // dcBefore is likewise the estimate before this sample's update, which processCore
                // subtracts from the same wet sample.
                dcBefore[u][k] = dc[u];
                dc[u] = oneMinusC1 * wet[u][k] + c1 * dc[u];
            }
        for (int u = 0; u < numUnits; ++u)
        {
            unit[u].residualState = res[u];
            unit[u].dcState = dc[u];
        }
    }
};

// Whether the gain computer and the ballistics of two units are the same.
bool sameDynamicsSettings (const UnitSettings& a, const UnitSettings& b)
{
    // Flags compare with ==, floats by bits; releaseSeconds counts because the Nuke curve is
    // fitted from it.
    return a.ratioIndex == b.ratioIndex && a.opto == b.opto && a.nuke == b.nuke && a.british == b.british
        && sameBits (a.thresholdDb, b.thresholdDb) && sameBits (a.kneeDb, b.kneeDb) && sameBits (a.slope, b.slope)
        && sameBits (a.attackCoef, b.attackCoef) && sameBits (a.releaseCoef, b.releaseCoef)
        && sameBits (a.releaseSeconds, b.releaseSeconds);
}

// One unit's ballistics: each step moves the envelope (dB) towards the target
// gain reduction g and returns it.
struct PlainBallistics
{
    // The coefficients are read once; each step uses attack while the target is above the envelope
    // and release otherwise.
    float attack, release, oneMinusAttack, oneMinusRelease;

    explicit PlainBallistics (const UnitSettings& s)
        : attack (s.attackCoef), release (s.releaseCoef), oneMinusAttack (1.0f - attack), oneMinusRelease (1.0f - release)
    {
    }

    // A one-pole step: attack 0.9, env 0 and g 10 give 0.1 * 10 + 0.9 * 0 = 1 dB.
    float step (float env, float g)
    {
        const bool rising = g > env;
        return (rising ? oneMinusAttack : oneMinusRelease) * g + (rising ? attack : release) * env;
    }

    // Keeps no state of its own, so storing does nothing; this lets runBallistics treat every mode
    // alike.
    void store (UnitDsp&) const {}
};

// The shared times of the "10:1 Opto" ballistics: the slow memory's rise and
// the envelope's fall.
struct OptoTimes
{
    float slowRiseCoef, fallCoef;
};

// "10:1 Opto": the envelope falls quickly only to half a slow memory of the
// gain reduction, which itself releases at the release time.
struct OptoBallistics
{
    float attack, release;
    OptoTimes times;
    // slow starts from unit.optoSlow and goes back there through store once the run ends.
    float slow;

    OptoBallistics (const UnitSettings& s, const UnitDsp& unit, OptoTimes t)
        : attack (s.attackCoef), release (s.releaseCoef), times (t), slow (unit.optoSlow)
    {
    }

    float step (float env, float g)
    {
        // The memory rises with slowRiseCoef and falls with the release coefficient.
        const float cs = g > slow ? times.slowRiseCoef : release;
        slow = (1.0f - cs) * g + cs * slow;
        // Example: with slow at 10 dB and g at 0, the target is 5 dB, so the envelope falls with
        // fallCoef only to 5 dB, then follows slow down at the release time.
        const float target = std::max (0.5f * slow, g);
        const float c = target > env ? attack : times.fallCoef;
        return (1.0f - c) * target + c * env;
    }

    void store (UnitDsp& unit) const { unit.optoSlow = slow; }
};

// "Nuke": the release speeds up with the gain reduction held. Each step takes
// its curve segment from the envelope one step before, which is known early.
struct NukeBallistics
{
    // Refers to unit.nukeRelease, which processCore refits before its sub-blocks whenever the unit
    // is in Nuke mode.
    const NukeReleaseCurve& curve;
    float attack;
    int segment;

    // Starts from the segment near the stored envelope, so the first step already has its lagged
    // segment.
    NukeBallistics (const UnitSettings& s, const UnitDsp& unit)
        : curve (unit.nukeRelease), attack (s.attackCoef), segment (curve.segmentNear (unit.grEnvelope))
    {
    }

    float step (float env, float g)
    {
        // Looked up from the incoming env but used only on the next step, so the lookup does not
        // sit between one step's result and the next step's coefficient.
        const int nextSegment = curve.segmentNear (env);
        float next = env; // with nothing held there is nothing to release
        if (g > env)
        {
            next = (1.0f - attack) * g + attack * env;
        }
        else if (env > 0.0f)
        {
            // Only the release path depends on the curve; it uses the segment of the envelope one
            // step earlier.
            const float c = curve.coefficient (env, segment);
            next = (1.0f - c) * g + c * env;
        }
        segment = nextSegment;
        return next;
    }

    void store (UnitDsp&) const {}
};

// Calls use with the ballistics of the unit's mode.
template <typename Use>
void withBallistics (const UnitSettings& s, const UnitDsp& unit, OptoTimes optoTimes, Use&& use)
{
    // Opto is tested first, so a unit with both flags runs Opto. The generic lambda receives a
    // concrete type, so runBallistics is instantiated per mode and its step calls resolve at
    // compile time.
    if (s.opto)
        use (OptoBallistics (s, unit, optoTimes));
    else if (s.nuke)
        use (NukeBallistics (s, unit));
    else
        use (PlainBallistics (s));
}

// The envelope over a run of target gain reductions.
template <typename Ballistics>
void runBallistics (Ballistics b, UnitDsp& unit, const float* gr, float* applied, int n)
{
    // The envelope stays in a local through the run and goes back to the unit once, followed by
    // any state the mode keeps.
    float env = unit.grEnvelope;
    for (int k = 0; k < n; ++k)
        applied[k] = env = b.step (env, gr[k]);
    unit.grEnvelope = env;
    b.store (unit);
}

// Both units' envelopes in one loop.
template <typename First, typename Second>
void runBallistics (First a, Second b, UnitDsp& unitA, UnitDsp& unitB, const float (*gr)[subBlock],
                    float (*applied)[subBlock], int n)
{
    // The two steps in one iteration do not depend on each other, so their latencies can overlap.
    float envA = unitA.grEnvelope, envB = unitB.grEnvelope;
    for (int k = 0; k < n; ++k)
    {
        applied[0][k] = envA = a.step (envA, gr[0][k]);
        applied[1][k] = envB = b.step (envB, gr[1][k]);
    }
    unitA.grEnvelope = envA;
    unitB.grEnvelope = envB;
    a.store (unitA);
    b.store (unitB);
}

// Two filter sections in series.
struct SectionPair
{
    Biquad first, second;
};

void runSectionPair (SectionPair& p, float* x, int n)
{
    // The sections are copied in and written back after the loop, so the loop works only on
    // locals.
    Biquad f = p.first, g = p.second;
    for (int k = 0; k < n; ++k)
        x[k] = g.process (f.process (x[k]));
    p.first = f;
    p.second = g;
}

// Both units' sections in one loop: four recursions that overlap.
void runSectionPairs (SectionPair& p, SectionPair& q, float* x, float* y, int n)
{
    Biquad f = p.first, g = p.second, h = q.first, i = q.second;
    for (int k = 0; k < n; ++k)
    {
        x[k] = g.process (f.process (x[k]));
        y[k] = i.process (h.process (y[k]));
    }
    // Both pairs get their updated copies; processCore later copies back only the filters a unit
    // uses.
    p = { f, g };
    q = { h, i };
}

void fillSmoothed (juce::SmoothedValue<float>& value, float* out, int n)
{
    // A value already at its target fills the run in one call instead of advancing the smoother
    // sample by sample.
    if (! value.isSmoothing())
    {
        std::fill (out, out + n, value.getTargetValue());
        return;
    }
    for (int k = 0; k < n; ++k)
        out[k] = value.getNextValue();
}

// The largest magnitude of x[0..n).
float largestMagnitude (const float* x, int n)
{
    // The lanes start at zero, so n = 0 returns 0.
    const int whole = n & ~3;
    Lanes most = _mm_setzero_ps();
    for (int k = 0; k < whole; k += 4)
        most = _mm_max_ps (most, absLanes (_mm_loadu_ps (x + k)));
    float result = largest (most, 0.0f);
    for (int k = whole; k < n; ++k)
        result = std::max (result, std::abs (x[k]));
    return result;
}

void falloffSidechainLevel (std::atomic<float>& levelDb)
{
    // Lowers the shown level by 3 dB per call and holds it at -120 dB; from -100 dB it reaches the
    // floor after seven calls.
    const float next = levelDb.load (std::memory_order_relaxed) - 3.0f;
    levelDb.store (next <= -120.0f ? -120.0f : next, std::memory_order_relaxed);
}
} // namespace

//==============================================================================
void VornClampAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A non-positive block size is treated as 1, so chunkSize is positive after preparation;
    // processHostBlock relies on that to tell whether preparation has happened.
    const int maxBlock = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : 1;
    const bool usableRate = isUsableRate (sampleRate);

    // Up to 50 kHz four times, up to 100 kHz twice, above that or for an unusable rate none; 44.1
    // kHz runs at 176.4 kHz and 96 kHz at 192 kHz.
    int factor = 1;
    if (usableRate && sampleRate <= 50000.0)
        factor = 4;
    else if (usableRate && sampleRate <= 100000.0)
        factor = 2;

    chunkSize = maxBlock;
    oversamplingFactor = factor;

    if (factor > 1)
    {
        // Two channels; the stage count is the power of two, so factor 4 takes two stages. The
        // trailing flags ask JUCE for maximum quality and a whole-number latency, so rounding it
        // for the host loses nothing.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, factor == 4 ? 2 : 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler->initProcessing ((size_t) chunkSize);
        setLatencySamples (juce::roundToInt (oversampler->getLatencyInSamples()));
    }
    else
    {
        oversampler.reset();
        setLatencySamples (0);
    }

    // Coefficients use the oversampled rate, because the core runs there.
    processRate = usableRate ? (double) factor * sampleRate : fallbackProcessRate;
    const double r = processRate;

    const double twoPi = (double) juce::MathConstants<float>::twoPi;
    // One-pole coefficients exp(-2 pi f / r); at r = 48 kHz the 10 Hz one is about 0.99869.
    coef1Hz = (float) std::exp (-twoPi * 1.0 / r);
    coef10Hz = (float) std::exp (-twoPi * 10.0 / r);

    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];

        // Every design divides by the process rate, so each filter's frequencies hold whichever
        // oversampling factor was chosen.
        designFirstOrderHighPass (unit.audioHp1, std::tan (143.4639701188315 / r));
        designHighPass (unit.audioHp2, 262.17972994974406 / r, 1.382);
        designFirstOrderHighPass (unit.detectorHp, std::tan (juce::MathConstants<double>::pi * 100.0 / r));
        designPeak (unit.detector6k, juce::MathConstants<double>::twoPi * 6000.0 / r,
                    2.4000000953674316, 1.7782794100389228);

        // The designs already cleared filter state; clearSignalState resets the rest of the unit's
        // signal state.
        unit.clearSignalState();

        // The smoothers ramp over 20 ms at the process rate and start at the current parameter
        // values, so playback begins with no ramp.
        unit.inputGain.reset (r, 0.02);
        unit.outputGain.reset (r, 0.02);
        unit.mix.reset (r, 0.02);
        unit.inputGain.setCurrentAndTargetValue (dbToGain (inputKnobToDb (rawValue (unit, UnitDsp::rawInput))));
        unit.outputGain.setCurrentAndTargetValue (dbToGain (outputKnobToDb (rawValue (unit, UnitDsp::rawOutput))));
        // Mirrors the mix target that processCore sets on every call.
        const bool wet = rawValue (unit, UnitDsp::rawPower) > 0.5f && rawValue (unit, UnitDsp::rawBypass) < 0.5f;
        unit.mix.setCurrentAndTargetValue (wet ? 1.0f : 0.0f);

        meters[u].grDb.store (0.0f);
        meters[u].distortionPercent.store (0.0f);
        meters[u].outDb.store (-100.0f);
    }

    // Called after setLatencySamples, so it receives the latency just chosen.
    hostBypass.prepare (sampleRate, getLatencySamples(), chunkSize);
}

//==============================================================================
void VornClampAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, false);
}

void VornClampAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, true);
}

void VornClampAudioProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    // Denormals are flushed for the duration of this call.
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();

    // Side-chain level and activity, measured whether or not it keys the units.
    SidechainView measured;
    // Input bus 1 is the side-chain when the layout has one.
    auto* sidechainBus = getBusCount (true) > 1 ? getBus (true, 1) : nullptr;

    if (sidechainBus != nullptr && sidechainBus->isEnabled() && n > 0)
    {
        const int idx = sidechainBus->getChannelIndexInProcessBlockBuffer (0);
        // At most two key channels, and never past the end of the buffer.
        const int s = juce::jmin (2, sidechainBus->getNumberOfChannels(), bufferChannels - idx);

        if (s > 0)
        {
            float peak = 0.0f;
            for (int c = 0; c < s; ++c)
            {
                const float* x = buffer.getReadPointer (idx + c);
                const float mn = juce::FloatVectorOperations::findMinimum (x, n);
                const float mx = juce::FloatVectorOperations::findMaximum (x, n);
                // The peak magnitude is the larger of the maximum and the negated minimum.
                peak = juce::jmax (peak, mx, -mn);
                measured.channels[c] = x;
            }
            measured.numChannels = s;
            measured.numSamples = n;

            // A key holding infinities or NaNs would pin the level; it counts as silence.
            if (! std::isfinite (peak))
                peak = 0.0f;

            // A peak of 0.1 gives -20 dB; the shown level rises to a louder block at once but
            // falls by at most 3 dB per block.
            const float d = peak > 0.0f ? 20.0f * std::log10 (peak) : -1000.0f;
            if (peak > 0.0f && d > -120.0f)
            {
                scLevelDb.store (juce::jmax (scLevelDb.load (std::memory_order_relaxed) - 3.0f, d),
                                 std::memory_order_relaxed);
                // A block above -70 dB restarts the hold count; a quieter one only adds its
                // length.
                if (d > -70.0f)
                    samplesSinceScSignal = 0;
                else
                    samplesSinceScSignal += n;
            }
            else
            {
                falloffSidechainLevel (scLevelDb);
                samplesSinceScSignal += n;
            }

            const double rate = getSampleRate();
            // The key stays active for two seconds of host-rate samples after its last loud block,
            // 96000 samples at 48 kHz; an unusable rate also uses 96000.
            const juce::int64 hold = (rate > 0.0 && std::isfinite (rate)) ? (juce::int64) (2.0 * rate) : 96000;
            scActive.store (samplesSinceScSignal < hold, std::memory_order_relaxed);
        }
        else
        {
            falloffSidechainLevel (scLevelDb);
            samplesSinceScSignal += n;
            scActive.store (false, std::memory_order_relaxed);
        }
    }
    else
    {
        falloffSidechainLevel (scLevelDb);
        scActive.store (false, std::memory_order_relaxed);
    }

    // The measured key drives the units only while the external switch is on; otherwise scView is
    // empty and processCore detects from the audio.
    scExternalOn = scExternalRaw->load (std::memory_order_relaxed) > 0.5f;
    scView = scExternalOn ? measured : SidechainView {};

    // The processed channels: never more than the main output's, never a
    // side-chain channel, at most two.
    int m = bufferChannels;
    // A stereo main bus with the side-chain starting at channel 2 gives m = p = 2; a mono main bus
    // gives m = p = 1.
    if (auto* mainOut = getBus (false, 0))
        m = juce::jmin (m, juce::jmax (1, mainOut->getNumberOfChannels()));
    if (sidechainBus != nullptr && sidechainBus->isEnabled())
        m = juce::jmin (m, sidechainBus->getChannelIndexInProcessBlockBuffer (0));
    m = juce::jmax (m, 0);
    const int p = juce::jmin (2, m);

    // Channels within the main output but beyond the two processed ones are silenced.
    for (int c = p; c < m; ++c)
        buffer.clear (c, 0, n);

    if (m == 0 || n == 0)
        return;

    // Samples that are not finite numbers would stay in every recursive state
    // for good; they enter as silence.
    for (int c = 0; c < p; ++c)
        zeroNonFinite (buffer.getWritePointer (c), n);

    // Before the first preparation there is nothing to process with: the
    // input passes unchanged.
    if (chunkSize <= 0)
        return;

    // Only the first p channels take part in processing.
    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) p, (size_t) n);

    // Chunks of at most chunkSize samples keep the oversampler within the size it was initialised
    // for.
    for (int pos = 0; pos < n; pos += chunkSize)
    {
        const int len = juce::jmin (n - pos, (int) chunkSize);
        // chunkStart lets processCore find this chunk's samples in the host-rate key.
        chunkStart = pos;
        auto block = hostBlock.getSubBlock ((size_t) pos, (size_t) len);
        // The chunk is captured before processing; blend later receives the processed chunk.
        hostBypass.capture (block);

        if (oversampler != nullptr)
        {
            auto up = oversampler->processSamplesUp (block);
            // The upsampled block may carry more channels than p; only the first p reach the core.
            auto core = up.getSubsetChannelBlock (0, (size_t) p);
            processCore (core);
            // Down-sampling writes the result back into block, over the host samples.
            oversampler->processSamplesDown (block);
        }
        else
        {
            processCore (block);
        }

        // A non-finite value that arose inside (a side-chain sample, or a
        // finite input beyond the range of single precision) would otherwise
        // stay in the states for good: start the signal state afresh.
        bool fault = false;
        for (int c = 0; c < p; ++c)
            fault = zeroNonFinite (block.getChannelPointer ((size_t) c), len) || fault;
        for (int u = 0; u < p; ++u)
            fault = holdsNonFinite (units[(size_t) u]) || fault;

        // All units and the oversampler restart together, so none keeps a value that came from
        // this chunk.
        if (fault)
        {
            for (auto& unit : units)
                unit.clearSignalState();
            if (oversampler != nullptr)
                oversampler->reset();
        }

        hostBypass.blend (block, hostBypassed);
    }
}

//==============================================================================
void VornClampAudioProcessor::processCore (juce::dsp::AudioBlock<float>& block)
{
    // One unit per channel, at most two.
    const int numUnits = (int) juce::jmin ((size_t) 2, block.getNumChannels());
    const int n = (int) block.getNumSamples();
    const double rate = processRate;

    const float optoFallCoef = timeToCoef (0.06f, rate);
    const float optoSlowRiseCoef = timeToCoef (0.5, rate);
    const float peakReleaseCoef = timeToCoef (0.002f, rate);

    const bool twoUnits = numUnits == 2;
    const bool imageLinkActive = twoUnits && imageLinkRaw->load (std::memory_order_relaxed) > 0.5f;
    // The image link implies the gain link.
    const bool grLinkActive = imageLinkActive || (twoUnits && linkRaw->load (std::memory_order_relaxed) > 0.5f);

    UnitSettings settings[2];
    float* samples[2] { nullptr, nullptr };
    float skipBelow[2] { 0.0f, 0.0f };

    for (int u = 0; u < numUnits; ++u)
    {
        auto& unit = units[(size_t) u];
        float raw[numUnitParams];
        for (int k = 0; k < numUnitParams; ++k)
            raw[k] = rawValue (unit, k);

        auto& s = settings[u];
        // Settings are rebuilt from the raw values on every call, so a change takes effect at the
        // next block; the smoothers ramp to the new targets.
        s = UnitSettings::fromRawValues (raw, rate);
        unit.inputGain.setTargetValue (dbToGain (inputKnobToDb (raw[UnitDsp::rawInput])));
        unit.outputGain.setTargetValue (dbToGain (outputKnobToDb (raw[UnitDsp::rawOutput])));
        unit.mix.setTargetValue (s.power && ! (raw[UnitDsp::rawBypass] > 0.5f) ? 1.0f : 0.0f);
        samples[u] = block.getChannelPointer ((size_t) u);
        skipBelow[u] = noReductionBelow (s);
        // The Nuke curve is refitted at the current release time before any sub-block runs.
        if (s.nuke)
            unit.nukeRelease.fit (s.releaseSeconds, rate);
    }

    // A 50 ms distortion window: 8820 samples at 176.4 kHz.
    const int window = (int) (0.05 * processRate);
    const float c1 = coef1Hz, oneMinusC1 = 1.0f - coef1Hz;
    const float c10 = coef10Hz, oneMinusC10 = 1.0f - coef10Hz;
    const int factor = oversamplingFactor;
    const bool keyed = scView.numChannels > 0;
    // With the external key switched on but no key channels, the detectors receive silence.
    const bool silentKey = ! keyed && scExternalOn;
    float grMax[2] { 0.0f, 0.0f };
    float outPeak[2] { 0.0f, 0.0f };

    // Scratch for one sub-block per unit; several arrays are reused later for other values where
    // noted.
    alignas (16) float gIn[2][subBlock], gOut[2][subBlock], mix[2][subBlock];
    alignas (16) float dry[2][subBlock], y[2][subBlock], r[2][subBlock], d[2][subBlock];
    alignas (16) float peak[2][subBlock], gr[2][subBlock], applied[2][subBlock];
    alignas (16) float wet[2][subBlock], residual[2][subBlock], clean[2][subBlock];

    const bool sameDynamics = imageLinkActive && sameDynamicsSettings (settings[0], settings[1]);

    // Local copies of the filters in use; a filter a unit does not use is a
    // pass-through section here and keeps its state untouched.
    SectionPair audioSections[2], detectorSections[2];
    bool anyDetectorFilter = false;
    for (int u = 0; u < numUnits; ++u)
    {
        const auto& unit = units[(size_t) u];
        const auto& s = settings[u];
        if (s.audioHp)
            audioSections[u] = { unit.audioHp1, unit.audioHp2 };
        if (s.detectorHp)
            detectorSections[u].first = unit.detectorHp;
        if (s.detector6k)
            detectorSections[u].second = unit.detector6k;
        anyDetectorFilter = anyDetectorFilter || s.detectorHp || s.detector6k;
    }

    for (int start = 0; start < n; start += subBlock)
    {
        // The last sub-block may be shorter.
        const int len = juce::jmin (subBlock, n - start);

        // Input stage: input gain, audio high-pass, colour, detector signal.
        for (int u = 0; u < numUnits; ++u)
        {
            auto& unit = units[(size_t) u];
            // All three smoothers advance once per sample on every path, so they stay in step.
            fillSmoothed (unit.inputGain, gIn[u], len);
            fillSmoothed (unit.outputGain, gOut[u], len);
            fillSmoothed (unit.mix, mix[u], len);

            const float* in = samples[u] + start;
            float* x = y[u];
            for (int k = 0; k < len; ++k)
            {
                // dry keeps the untouched input for the final mix.
                dry[u][k] = in[k];
                x[k] = in[k] * gIn[u][k];
            }
        }

        // The filters of both units run in one loop, so that their
        // recursions overlap; a unit without a filter runs it as a section
        // that passes its input unchanged.
        if (settings[0].audioHp || (twoUnits && settings[1].audioHp))
        {
            if (twoUnits)
                runSectionPairs (audioSections[0], audioSections[1], y[0], y[1], len);
            else
                runSectionPair (audioSections[0], y[0], len);
        }

        for (int u = 0; u < numUnits; ++u)
        {
            const float* x = y[u];
            for (int k = 0; k < len; ++k)
            {
                // A second-order term adding 0.0035 x^2; r collects everything the colour stage
                // adds, starting here.
                const float square = 0.0035f * x[k] * x[k];
                r[u][k] = square;
                y[u][k] = x[k] + square;
            }

            // The limiter loop runs only when some sample exceeds 8.
            if (largestMagnitude (y[u], len) > 8.0f)
            {
                for (int k = 0; k < len; ++k)
                {
                    const float magnitude = std::abs (y[u][k]);
                    if (magnitude > 8.0f)
                    {
                        // Above 8 the magnitude bends through tanh towards 8 + 8/1.5, with slope 1
                        // at 8 so the curve joins smoothly; 16 becomes about 12.83.
                        const float limited = (y[u][k] > 0.0f ? 1.0f : -1.0f)
                                            * (std::tanh ((magnitude - 8.0f) * 1.5f * 0.125f) * 8.0f / 1.5f + 8.0f);
                        // The change goes into r as well, so y - r stays the signal before the
                        // colour stage.
                        r[u][k] += limited - y[u][k];
                        y[u][k] = limited;
                    }
                }
            }

            if (keyed)
            {
                // A mono key feeds both units; a stereo key feeds each unit its own channel.
                const float* key = scView.channels[juce::jmin (u, scView.numChannels - 1)];
                const int last = scView.numSamples - 1;
                // The core runs at the oversampled rate and the key at the host rate, so each key
                // sample serves factor core samples, offset by chunkStart and clamped to the key's
                // last sample. With factor 4, start 64 and k 3 it reads key sample 16 +
                // chunkStart.
                for (int k = 0; k < len; ++k)
                    d[u][k] = gIn[u][k] * key[juce::jmin ((start + k) / factor + chunkStart, last)];
            }
            else if (silentKey)
            {
                std::fill (d[u], d[u] + len, 0.0f);
            }
            else
            {
                // With no key the detector follows the coloured signal.
                std::copy (y[u], y[u] + len, d[u]);
            }
        }

        if (anyDetectorFilter)
        {
            if (twoUnits)
                runSectionPairs (detectorSections[0], detectorSections[1], d[0], d[1], len);
            else
                runSectionPair (detectorSections[0], d[0], len);
        }

        // With the image link both units see the same detector signal; when
        // their dynamics settings and states are the same too, the gain
        // computer and the ballistics give unit 1 exactly what they give
        // unit 0, and run once.
        const bool twins = sameDynamics
                        && sameBits (units[0].detectorPeak, units[1].detectorPeak)
                        && sameBits (units[0].grEnvelope, units[1].grEnvelope)
                        && sameBits (units[0].optoSlow, units[1].optoSlow);
        // The states are compared on every sub-block, because matching settings alone do not make
        // the results equal.
        const int dynamicUnits = twins ? 1 : numUnits;

        // Detector peaks: instant attack, 2 ms release.
        if (imageLinkActive)
        {
            float p0 = units[0].detectorPeak, p1 = units[1].detectorPeak;
            for (int k = 0; k < len; ++k)
            {
                // Both units follow the mean magnitude of the two detector signals; each keeps its
                // own peak state.
                const float v = (std::abs (d[0][k]) + std::abs (d[1][k])) * 0.5f;
                // Instant attack: a value above the decayed peak replaces it at once.
                p0 = std::max (peakReleaseCoef * p0, v);
                p1 = std::max (peakReleaseCoef * p1, v);
                peak[0][k] = p0;
                peak[1][k] = p1;
            }
            units[0].detectorPeak = p0;
            units[1].detectorPeak = p1;
        }
        else
        {
            for (int u = 0; u < numUnits; ++u)
            {
                float pk = units[(size_t) u].detectorPeak;
                for (int k = 0; k < len; ++k)
                {
                    pk = std::max (peakReleaseCoef * pk, std::abs (d[u][k]));
                    peak[u][k] = pk;
                }
                units[(size_t) u].detectorPeak = pk;
            }
        }

        // Gain computer; the level's logarithm is skipped while no peak of
        // the sub-block reaches the knee.
        for (int u = 0; u < dynamicUnits; ++u)
        {
            // The negated comparison also sends a NaN peak down the zero path.
            if (settings[u].ratioIndex == 0 || ! (largestOf (peak[u], len, 0.0f) > skipBelow[u]))
                std::fill (gr[u], gr[u] + len, 0.0f);
            else
                gainReductionRun (settings[u], peak[u], gr[u], len);
        }

        // Ballistics. The Nuke release waits longest for each step: with a
        // Nuke unit of two, both units run in one loop, so that their
        // recursions overlap.
        const OptoTimes optoTimes { optoSlowRiseCoef, optoFallCoef };
        // With a single dynamic unit, or no Nuke unit among two, each unit runs on its own.
        if (dynamicUnits == 2 && (settings[0].nuke || settings[1].nuke))
            withBallistics (settings[0], units[0], optoTimes, [&] (auto first) {
                withBallistics (settings[1], units[1], optoTimes, [&] (auto second) {
                    runBallistics (first, second, units[0], units[1], gr, applied, len);
                });
            });
        else
            for (int u = 0; u < dynamicUnits; ++u)
                withBallistics (settings[u], units[(size_t) u], optoTimes, [&] (auto only) {
                    runBallistics (only, units[(size_t) u], gr[u], applied[u], len);
                });

        if (twins)
        {
            // Unit 1 takes unit 0's results and states, so the next sub-block can still find them
            // twins.
            std::copy (applied[0], applied[0] + len, applied[1]);
            units[1].grEnvelope = units[0].grEnvelope;
            units[1].optoSlow = units[0].optoSlow;
        }

        // The power gate.
        for (int u = 0; u < numUnits; ++u)
            if (! settings[u].power)
                std::fill (applied[u], applied[u] + len, 0.0f);

        if (grLinkActive)
            for (int k = 0; k < len; ++k)
                applied[0][k] = applied[1][k] = std::max (applied[0][k], applied[1][k]);

        // Output stage: gain and distortion.
        for (int u = 0; u < numUnits; ++u)
        {
            const auto& s = settings[u];
            float* a = applied[u];

            // gr is no longer needed in dB once applied holds the envelope, so it receives the
            // linear gain.
            float* g = gr[u]; // reused for the linear gain
            if (u == 1 && grLinkActive)
            {
                // Linked: unit 1 applies unit 0's reduction.
                grMax[1] = grMax[0];
                std::copy (gr[0], gr[0] + len, g);
            }
            else
            {
                const float most = largestOf (a, len, 0.0f);
                grMax[u] = std::max (grMax[u], most);

                // With no reduction anywhere in the run, the gain is exactly 1 and the exponential
                // is skipped.
                if (most > 0.0f)
                    gainFromReduction (a, g, len);
                else
                    std::fill (g, g + len, 1.0f);
            }

            for (int k = 0; k < len; ++k)
            {
                // wet equals clean plus residual; each distortion mode below adds its change to
                // both wet and residual.
                wet[u][k] = g[k] * y[u][k];
                residual[u][k] = g[k] * r[u][k];
                clean[u][k] = g[k] * (y[u][k] - r[u][k]);
            }

            if (s.distortionMode == 2)
            {
                for (int k = 0; k < len; ++k)
                {
                    // Mode 2 adds 0.06 w^2; w = 0.5 gains 0.015.
                    const float extra = 0.06f * wet[u][k] * wet[u][k];
                    wet[u][k] += extra;
                    residual[u][k] += extra;
                }
            }
            else if (s.distortionMode == 3)
            {
                thirdOrderRun (wet[u], residual[u], len);
            }
        }

        // Distortion meter and DC blocker: their recursions (peak and d are
        // reused for the high-passed residual and the DC estimate), then the
        // window sums in double.
        const OnePoles onePoles { c10, oneMinusC10, c1, oneMinusC1 };
        // The template count fixes the loop bounds for one or two units.
        if (twoUnits)
            onePoles.run<2> (units.data(), residual, wet, peak, d, len);
        else
            onePoles.run<1> (units.data(), residual, wet, peak, d, len);

        for (int u = 0; u < numUnits; ++u)
        {
            auto& unit = units[(size_t) u];
            float* out = samples[u] + start;
            const float* h = peak[u];
            const float* dcBefore = d[u];

            // The sums carry across blocks in locals and go back to the unit after the loop;
            // double keeps precision as many small squares join a large sum.
            double er = unit.sumResidualSq, ec = unit.sumCleanSq, cross = unit.sumCross;
            int count = unit.windowCount;
            for (int k = 0; k < len; ++k)
            {
                const double hk = h[k], ck = clean[u][k];
                er += hk * hk;
                ec += ck * ck;
                cross += ck * hk;
                // When the window fills, the meter value comes from the three sums and they
                // restart; count carries over, so a window can span block edges.
                if (++count >= window)
                {
                    unit.distortionPercent = windowDistortionPercent (er, ec, cross);
                    er = ec = cross = 0.0;
                    count = 0;
                }
            }
            unit.sumResidualSq = er;
            unit.sumCleanSq = ec;
            unit.sumCross = cross;
            unit.windowCount = count;

            for (int k = 0; k < len; ++k)
            {
                // The DC estimate from before each sample is removed before the output gain; mix 0
                // gives the dry sample exactly and mix 1 the processed one.
                const float processed = (wet[u][k] - dcBefore[k]) * gOut[u][k];
                out[k] = dry[u][k] + mix[u][k] * (processed - dry[u][k]);
            }
            // Measured after the mix, on the samples the core writes out.
            outPeak[u] = std::max (outPeak[u], largestMagnitude (out, len));
        }
    }

    for (int u = 0; u < numUnits; ++u)
    {
        auto& unit = units[(size_t) u];
        const auto& s = settings[u];
        // Only the filters in use go back; the pass-through copies of unused ones are dropped, so
        // their state stays as it was.
        if (s.audioHp)
        {
            unit.audioHp1 = audioSections[u].first;
            unit.audioHp2 = audioSections[u].second;
        }
        if (s.detectorHp)
            unit.detectorHp = detectorSections[u].first;
        if (s.detector6k)
            unit.detector6k = detectorSections[u].second;
    }

    // Both meter slots are written on every call; a missing or unpowered unit shows no reduction
    // and no distortion.
    for (int u = 0; u < 2; ++u)
    {
        const bool active = u < numUnits && settings[u].power;
        // The output level is floored at -100 dB, the value prepareToPlay starts with.
        const float peakDb = outPeak[u] > 0.0f ? 20.0f * std::log10 (outPeak[u]) : -100.0f;
        meters[(size_t) u].grDb.store (active ? grMax[u] : 0.0f, std::memory_order_relaxed);
        meters[(size_t) u].distortionPercent.store (active ? units[(size_t) u].distortionPercent : 0.0f,
                                                    std::memory_order_relaxed);
        meters[(size_t) u].outDb.store (peakDb > -100.0f ? peakDb : -100.0f, std::memory_order_relaxed);
    }
}
