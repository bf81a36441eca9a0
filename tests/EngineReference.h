/*
 * Holds a second, plain copy of the compressor's per-sample maths for comparison. Controls carries
 * the raw knob values and switches. Compressor::prepare builds each Unit's filter sections, ramps
 * and cleared state for a process rate, and Compressor::process then runs one pass over one or two
 * channels in place. Each sample goes through three loops: colour and detector filtering per unit,
 * then level detection and ballistics per unit, then gain, distortion, residual measurement, DC
 * removal and dry/wet mix per unit, with the optional max-link of the reductions between the
 * second and third loops. prepare must run before process, because it sets the coefficients, the
 * rate-derived constants and the ramp lengths; the meters are rewritten at the end of every pass.
 */
#pragma once

// A plain, sample-by-sample evaluation of the compressor's formulas, kept
// apart from the production signal path (which is restructured for speed).
// Tests compare the production path against it sample for sample.

#include "engine/KnobLaws.h"
#include "engine/UnitSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace reference
{
// A transposed direct-form-II biquad whose defaults (b0 = 1, the rest 0) pass input through
// unchanged.
struct Section
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

    // The order matters: y uses the old s1, s1 is rebuilt from the old s2, and only then is s2
    // overwritten.
    float run (float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// The parameter values a pass reads: per unit the ten raw values in the
// order input, attack, release, output, ratio, detector, audio, bypass,
// power, british; then the global switches.
struct Controls
{
    // Zero-filled here, then filled with the defaults by the constructor; rows are units, columns
    // follow the order above.
    float unit[2][10] {};
    // process reads these switches only when exactly two channels run; imageLink also turns on the
    // reduction link.
    bool link = true;
    bool imageLink = true;
    bool scExternal = false;

    Controls()
    {
        for (auto& u : unit)
        {
            const float defaults[10] { 5, 5, 5, 5, 4, 0, 0, 0, 1, 0 };
            std::copy (defaults, defaults + 10, u);
        }
    }
};

// Per-unit filter states, ballistics, ramps and the double accumulators with their sample count
// for the distortion percentage.
struct Unit
{
    Section hp1, hp2, detHp, det6k;
    float env = 0, slow = 0, peak = 0, dc = 0, res = 0;
    juce::SmoothedValue<float> gIn, gOut, mix;
    double er = 0, ec = 0, x = 0;
    int count = 0;
    float percent = 0;
};

struct Compressor
{
    double rate = 192000.0;
    // One-pole coefficients for the DC follower and the residual follower; c10's exponent is ten
    // times c1's, so its follower responds ten times faster.
    float c1 = 0, c10 = 0;
    std::array<Unit, 2> units;
    // outMeter starts at -100, the same floor that process clamps to.
    float grMeter[2] {}, distMeter[2] {}, outMeter[2] { -100, -100 };

    // Builds a first-order high-pass from k = tan(pi f / rate): b0 = 1/(k+1), b1 = -b0, a1 =
    // (k-1)/(k+1); resetting to defaults first clears b2, a2 and the states. For k = 1 this gives
    // b0 = 0.5, b1 = -0.5, a1 = 0.
    static void highPass1 (Section& s, double k)
    {
        s = {};
        s.b0 = (float) (1.0 / (k + 1.0));
        s.b1 = -s.b0;
        s.a1 = (float) ((k - 1.0) / (k + 1.0));
    }

    void prepare (double processRate, const Controls& c)
    {
        rate = processRate;
        c1 = (float) std::exp (-6.2831854820251465 / rate);
        c10 = (float) std::exp (-62.831854820251465 / rate);

        for (int u = 0; u < 2; ++u)
        {
            auto& un = units[(size_t) u];
            // Clears every state, accumulator and ramp, so each prepare starts from silence before
            // the coefficients are written.
            un = Unit {};
            highPass1 (un.hp1, std::tan (M_PI * 45.666 / rate));
            highPass1 (un.detHp, std::tan (M_PI * 100.0 / rate));

            {
                // A second-order high-pass with Q 0.691: alpha = sin(w)/(2Q), and every
                // coefficient is divided by a0 = 1 + alpha.
                const double w = 2.0 * M_PI * 41.7272 / rate, alpha = std::sin (w) / (2.0 * 0.691);
                const double a0 = 1.0 + alpha;
                un.hp2.b0 = (float) ((1.0 + std::cos (w)) / 2.0 / a0);
                un.hp2.b1 = (float) (-(1.0 + std::cos (w)) / a0);
                un.hp2.b2 = un.hp2.b0;
                un.hp2.a1 = (float) (-2.0 * std::cos (w) / a0);
                un.hp2.a2 = (float) ((1.0 - alpha) / a0);
            }
            {
                // A peaking filter at 6 kHz with +10 dB of gain (A = 10^(10/40)) and Q taken from
                // the float 1.2; for this shape b1 equals a1.
                const double w = 2.0 * M_PI * 6000.0 / rate, alpha = std::sin (w) / (2.0 * (double) 1.2f);
                const double A = std::pow (10.0, 10.0 / 40.0), a0 = 1.0 + alpha / A;
                un.det6k.b0 = (float) ((1.0 + alpha * A) / a0);
                un.det6k.b1 = (float) (-2.0 * std::cos (w) / a0);
                un.det6k.a1 = un.det6k.b1;
                un.det6k.b2 = (float) ((1.0 - alpha * A) / a0);
                un.det6k.a2 = (float) ((1.0 - alpha / A) / a0);
            }

            // Twenty-millisecond ramps; setting current and target together means a fresh prepare
            // does not ramp.
            un.gIn.reset (rate, 0.02);
            un.gOut.reset (rate, 0.02);
            un.mix.reset (rate, 0.02);
            un.gIn.setCurrentAndTargetValue (dbToGain (inputKnobToDb (c.unit[u][0])));
            un.gOut.setCurrentAndTargetValue (dbToGain (outputKnobToDb (c.unit[u][3])));
            un.mix.setCurrentAndTargetValue (c.unit[u][8] > 0.5f && c.unit[u][7] < 0.5f ? 1.0f : 0.0f);
        }
    }

    // Computes exp(-1/(t*r)) with t floored at 1 microsecond, so a zero or negative time gives a
    // coefficient near zero instead of a division by zero. For example, 2 ms at 192 kHz gives
    // exp(-1/384), about 0.9974.
    static float coef (double t, double r) { return (float) std::exp (-1.0 / (std::max (t, 1e-6) * r)); }

    // One pass over channels [numChannels][n], in place. sc: side-chain
    // channels at host rate (scChannels of scSamples each, may be 0).
    void process (float* const* ch, int numChannels, int n, const Controls& c,
                  const float* const* sc = nullptr, int scChannels = 0, int scSamples = 0,
                  int factor = 1, int chunkStart = 0)
    {
        const bool two = numChannels == 2;
        const bool image = two && c.imageLink;
        const bool grLink = two && (c.imageLink || c.link);

        // Only entries below numChannels are filled; the meter loop checks u < numChannels before
        // it reads s[u].
        UnitSettings s[2];
        for (int u = 0; u < numChannels; ++u)
        {
            s[u] = UnitSettings::fromRawValues (c.unit[u], rate);
            auto& un = units[(size_t) u];
            un.gIn.setTargetValue (dbToGain (inputKnobToDb (c.unit[u][0])));
            un.gOut.setTargetValue (dbToGain (outputKnobToDb (c.unit[u][3])));
            un.mix.setTargetValue (s[u].power && c.unit[u][7] <= 0.5f ? 1.0f : 0.0f);
        }

        // Maxima for this pass only; they feed the meters at the end.
        float grMax[2] {}, outPeak[2] {};

        for (int i = 0; i < n; ++i)
        {
            float dry[2] {}, y[2] {}, r[2] {}, d[2] {}, go[2] {}, m[2] {}, a[2] {};

            for (int u = 0; u < numChannels; ++u)
            {
                auto& un = units[(size_t) u];
                const float gi = un.gIn.getNextValue();
                go[u] = un.gOut.getNextValue();
                m[u] = un.mix.getNextValue();
                dry[u] = ch[u][i];
                float xx = dry[u] * gi;
                if (s[u].audioHp)
                    xx = un.hp2.run (un.hp1.run (xx));
                // The colour stage adds 0.0035 x² and records that addition as residual, so 0.5
                // becomes 0.500875.
                float yy = xx + 0.0035f * xx * xx;
                float rr = 0.0035f * xx * xx;
                // Above a magnitude of 8 the signal is bent onto 8 + (8/1.5) tanh(0.1875 (|y| -
                // 8)), which stays below about 13.33; the change is added to the residual.
                if (std::fabs (yy) > 8.0f)
                {
                    const float lim = (yy > 0 ? 1.0f : -1.0f)
                                    * (std::tanh ((std::fabs (yy) - 8.0f) * 1.5f * 0.125f) * 8.0f / 1.5f + 8.0f);
                    rr += lim - yy;
                    yy = lim;
                }
                y[u] = yy;
                r[u] = rr;

                float dd = yy;
                // Side-chain samples are held for factor oversampled samples and clamped to the
                // last one, and a mono key feeds both units. With factor 4 and chunkStart 768, i =
                // 8 to 11 read host sample 770.
                if (scChannels > 0)
                    dd = gi * sc[std::min (u, scChannels - 1)][std::min (i / factor + chunkStart, scSamples - 1)];
                else if (c.scExternal)
                    dd = 0.0f;
                if (s[u].detectorHp)
                    dd = un.detHp.run (dd);
                if (s[u].detector6k)
                    dd = un.det6k.run (dd);
                d[u] = dd;
            }

            for (int u = 0; u < numChannels; ++u)
            {
                auto& un = units[(size_t) u];
                const float v = image ? (std::fabs (d[0]) + std::fabs (d[1])) * 0.5f : std::fabs (d[u]);
                // The peak jumps to any larger input at once and otherwise decays with a 2 ms
                // constant; level is in dB, floored at -140.
                un.peak = std::max (coef (0.002f, rate) * un.peak, v);
                const float L = un.peak + 1e-9f > 0 ? std::max (20.0f * std::log10 (un.peak + 1e-9f), -140.0f) : -140.0f;
                const float gr = gainReductionDb (s[u], L);

                // Opto mode: a slow memory rises with a 0.5 s constant and falls at the release
                // rate. The envelope chases the larger of half that memory and the instant
                // reduction, falling with a 60 ms constant.
                if (s[u].opto)
                {
                    const float cs = gr > un.slow ? coef (0.5, rate) : s[u].releaseCoef;
                    un.slow = (1 - cs) * gr + cs * un.slow;
                    const float target = std::max (0.5f * un.slow, gr);
                    const float cc = target > un.env ? s[u].attackCoef : coef (0.06f, rate);
                    un.env = (1 - cc) * target + cc * un.env;
                }
                else
                {
                    float cc = s[u].releaseCoef;
                    if (gr > un.env)
                        cc = s[u].attackCoef;
                    else if (s[u].nuke)
                        cc = coef (s[u].releaseSeconds * (0.75f * std::exp (-un.env / 12.0f) + 0.25f), rate);
                    un.env = (1 - cc) * gr + cc * un.env;
                }
                // A powered-off unit contributes no reduction, but with the link on it still
                // receives the other unit's.
                a[u] = s[u].power ? un.env : 0.0f;
            }

            if (grLink)
                a[0] = a[1] = std::max (a[0], a[1]);

            for (int u = 0; u < numChannels; ++u)
            {
                auto& un = units[(size_t) u];
                const float g = std::pow (10.0f, -a[u] / 20.0f);
                float wet = g * y[u], residual = g * r[u];
                // clean is the signal with the colour residual removed, scaled by the same gain.
                const float clean = g * (y[u] - r[u]);
                // Mode 2 adds 0.06 wet² and mode 3 saturates with tanh; each adds its change to
                // the residual.
                if (s[u].distortionMode == 2)
                {
                    const float e = 0.06f * wet * wet;
                    wet += e;
                    residual += e;
                }
                else if (s[u].distortionMode == 3)
                {
                    const float t = std::tanh (1.6f * wet) / 1.6f;
                    residual += t - wet;
                    wet = t;
                }

                // h is the residual minus its fast follower. Sums of h², clean² and clean·h gather
                // until each window closes.
                const float h = residual - un.res;
                un.res = (1 - c10) * residual + c10 * un.res;
                ++un.count;
                un.er += (double) h * h;
                un.ec += (double) clean * clean;
                un.x += (double) clean * h;
                // Every 0.05·rate samples (9600 at 192 kHz), the part of h correlated with clean
                // (x/ec) is removed. The percentage is 100 √((er − x²/ec) / (ec (1 + x/ec)²)), or
                // 0 for a near-silent clean signal, and the sums restart.
                if (un.count >= (int) (0.05 * rate))
                {
                    un.percent = 0;
                    if (un.ec > 1e-12)
                    {
                        const double D = un.ec * (1 + un.x / un.ec) * (1 + un.x / un.ec);
                        if (D > 1e-12)
                            un.percent = (float) (100.0 * std::sqrt (std::max (0.0, un.er - un.x * un.x / un.ec) / D));
                    }
                    un.er = un.ec = un.x = 0;
                    un.count = 0;
                }

                // The DC follower's previous value is subtracted before it is updated with this
                // sample.
                const float processed = (wet - un.dc) * go[u];
                un.dc = (1 - c1) * wet + c1 * un.dc;
                grMax[u] = std::max (grMax[u], a[u]);
                // m = 0 returns the dry sample exactly; values between 0 and 1 crossfade over the
                // 20 ms ramp.
                const float out = dry[u] + m[u] * (processed - dry[u]);
                ch[u][i] = out;
                outPeak[u] = std::max (outPeak[u], std::fabs (out));
            }
        }

        for (int u = 0; u < 2; ++u)
        {
            // Slots beyond numChannels, or units that are powered off, report no reduction and no
            // distortion; the output meter is floored at -100 dB, including for a zero peak.
            const bool on = u < numChannels && s[u].power;
            grMeter[u] = on ? grMax[u] : 0.0f;
            distMeter[u] = on ? units[(size_t) u].percent : 0.0f;
            const float db = outPeak[u] > 0 ? 20.0f * std::log10 (outPeak[u]) : -100.0f;
            outMeter[u] = db > -100.0f ? db : -100.0f;
        }
    }
};
} // namespace reference
