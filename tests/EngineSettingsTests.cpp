/*
 * Checks the static gain computer and the settings derived from raw knob values, without running
 * any audio. settingsFor builds the raw array for a powered, unbypassed unit from a chosen ratio
 * and British switch, with optional attack, release, detector, audio and rate. Each test compares
 * gainReductionDb or UnitSettings fields against tables or closed-form expressions. Together they
 * pin the threshold, knee and slope for each ratio index, the British overrides, the rounding and
 * clamping of choices, and the time laws behind the attack and release coefficients.
 */
#include "engine/KnobLaws.h"
#include "engine/UnitSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Raw values in the order input, attack, release, output, ratio, detector,
// audio, bypass, power, british.
UnitSettings settingsFor (float ratio, bool british, float attack = 5, float release = 5,
                          float detector = 0, float audio = 0, double rate = 192000.0)
{
    // Input and output sit at 5, bypass at 0 and power at 1.
    const float raw[10] { 5, attack, release, 5, ratio, detector, audio, 0, 1, british ? 1.0f : 0.0f };
    return UnitSettings::fromRawValues (raw, rate);
}

// A ratio index, the British flag, an input level in dB and the expected reduction in dB.
struct GainCase
{
    int ratio;
    bool british;
    float levelDb;
    float expectedDb;
};

TEST (GainComputer, CurveTable)
{
    // Inside the knee the expected value is slope·(L − T + K/2)²/(2K), and above it slope·(L − T).
    // For example, 2:1 at −22 dB gives 0.5·15²/60 = 1.875 dB, and 4:1 at −18 dB gives 0.75·49/28 =
    // 1.3125 dB.
    const GainCase cases[] = {
        // 1:1 never reduces
        { 0, false, -60.0f, 0.0f }, { 0, false, 0.0f, 0.0f }, { 0, false, 24.0f, 0.0f },
        // 2:1, threshold -22, knee 30: lower edge, centre, upper edge, straight line
        { 1, false, -37.0f, 0.0f }, { 1, false, -22.0f, 0.5f * 15 * 15 / 60 }, { 1, false, -7.0f, 7.5f },
        { 1, false, 0.0f, 11.0f },
        // 3:1, threshold -20, knee 20
        { 2, false, -30.0f, 0.0f }, { 2, false, -10.0f, 10.0f * (2.0f / 3.0f) }, { 2, false, 0.0f, 20.0f * (2.0f / 3.0f) },
        // 4:1 around its threshold
        { 3, false, -25.0f, 0.0f }, { 3, false, -18.0f, 1.3125f }, { 3, false, -11.0f, 5.25f },
        { 3, false, -24.0f, 0.75f * 1 * 1 / 28.0f },
        // 6:1, threshold -18, knee 10
        { 4, false, -23.0f, 0.0f }, { 4, false, -18.0f, (5.0f / 6.0f) * 25 / 20 }, { 4, false, 0.0f, 15.0f },
        // 10:1 Opto, threshold -16, knee 6
        { 5, false, -19.0f, 0.0f }, { 5, false, -13.0f, 2.7f }, { 5, false, 0.0f, 14.4f },
        // 20:1, threshold -14, knee 2
        { 6, false, -15.0f, 0.0f }, { 6, false, -14.0f, 0.95f * 1 / 4 }, { 6, false, 0.0f, 13.3f },
        // Nuke: hard knee, slope 0.999
        { 7, false, -14.001f, 0.0f }, { 7, false, -13.0f, 0.999f }, { 7, false, 0.0f, 13.986f },
        // British mode: -6 dB threshold, knee 1, slope 0.95 plus 0.35 dB per dB over
        { 0, true, -1.0f, 6.5f }, { 0, true, -30.0f, 0.0f }, { 3, true, -14.0f, 10 * 0.95f + 10 * 0.35f },
        { 6, true, -20.0f, 0.95f * 0.25f / 2.0f }, { 6, true, 30.0f, 60.0f }, { 7, true, 0.0f, 20 * 0.95f + 20 * 0.35f },
        // the 60 dB cap
        { 7, false, 60.0f, 60.0f }, { 7, false, 200.0f, 60.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainReductionDb (settingsFor ((float) c.ratio, c.british), c.levelDb), c.expectedDb, 1e-4)
            << "ratio " << c.ratio << (c.british ? " british" : "") << " at " << c.levelDb << " dB";
}

TEST (GainComputer, KneeJoinsBothLinesSmoothly)
{
    // Only ratios 1 to 6 are checked, since index 0 has no knee and 7 has a zero-width knee.
    for (int ratio = 1; ratio <= 6; ++ratio)
    {
        const auto s = settingsFor ((float) ratio, false);
        const float lower = s.thresholdDb - s.kneeDb / 2, upper = s.thresholdDb + s.kneeDb / 2;
        EXPECT_NEAR (gainReductionDb (s, lower + 1e-3f), 0.0f, 1e-4) << ratio;
        // The tolerance is wider here because the level sits 1e-3 dB inside the edge.
        EXPECT_NEAR (gainReductionDb (s, upper - 1e-3f), s.slope * s.kneeDb / 2, 2e-3) << ratio;
        // Starting at -1 lets the first comparison pass for any non-negative reduction.
        float previous = -1;
        for (float level = lower - 5; level < upper + 5; level += 0.25f)
        {
            const float gr = gainReductionDb (s, level);
            EXPECT_GE (gr, previous) << ratio << " at " << level;
            previous = gr;
        }
    }
}

TEST (UnitSettings, RatioTableAndModes)
{
    const float thresholds[8] { 0, -22, -20, -18, -18, -16, -14, -14 };
    const float knees[8] { 0, 30, 20, 14, 10, 6, 2, 0 };
    const float slopes[8] { 0, 0.5f, 2.0f / 3.0f, 0.75f, 5.0f / 6.0f, 0.9f, 0.95f, 0.999f };
    for (int i = 0; i < 8; ++i)
    {
        const auto s = settingsFor ((float) i, false);
        EXPECT_EQ (s.ratioIndex, i);
        EXPECT_FLOAT_EQ (s.thresholdDb, thresholds[i]);
        EXPECT_FLOAT_EQ (s.kneeDb, knees[i]);
        EXPECT_NEAR (s.slope, slopes[i], 1e-6);
        EXPECT_EQ (s.opto, i == 5);
        EXPECT_EQ (s.nuke, i == 7);

        const auto b = settingsFor ((float) i, true);
        // British mode lifts the index to at least 3, lowers the threshold by 6 dB, and fixes the
        // knee at 1 dB and the slope at 0.95.
        EXPECT_EQ (b.ratioIndex, std::max (i, 3));
        EXPECT_FLOAT_EQ (b.thresholdDb, thresholds[i] - 6);
        EXPECT_FLOAT_EQ (b.kneeDb, 1.0f);
        EXPECT_FLOAT_EQ (b.slope, 0.95f);
        EXPECT_FALSE (b.opto);
        EXPECT_FALSE (b.nuke);
    }

    // choices are rounded, the ratio clamped
    EXPECT_EQ (settingsFor (6.6f, false).ratioIndex, 7);
    EXPECT_EQ (settingsFor (12.0f, false).ratioIndex, 7);
    EXPECT_EQ (settingsFor (-3.0f, false).ratioIndex, 0);

    // The detector choice works as two bits: bit 0 turns on the high-pass and bit 1 the 6 kHz
    // filter.
    const bool detHp[4] { false, true, false, true }, det6k[4] { false, false, true, true };
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_EQ (settingsFor (4, false, 5, 5, (float) d).detectorHp, detHp[d]);
        EXPECT_EQ (settingsFor (4, false, 5, 5, (float) d).detector6k, det6k[d]);
    }
    // Audio choices come in pairs for distortion modes 0, 2 and 3, and each odd choice also turns
    // on the audio high-pass.
    const int modes[6] { 0, 0, 2, 2, 3, 3 };
    for (int a = 0; a < 6; ++a)
    {
        EXPECT_EQ (settingsFor (4, false, 5, 5, 0, (float) a).distortionMode, modes[a]);
        EXPECT_EQ (settingsFor (4, false, 5, 5, 0, (float) a).audioHp, a % 2 == 1);
    }
}

TEST (UnitSettings, BallisticsCoefficients)
{
    const double rate = 192000.0;
    const auto expected = [rate] (double t) { return (float) std::exp (-1.0 / (t * rate)); };

    for (float knob : { 0.0f, 2.5f, 5.0f, 10.0f })
    {
        const auto s = settingsFor (4, false, knob, knob);
        // The attack time is 50 µs·600^(knob/10), from 50 µs to 30 ms. The release time is 50
        // ms·70^(knob/10), from 50 ms to 3.5 s.
        EXPECT_FLOAT_EQ (s.attackCoef, expected (5e-5 * std::pow (600.0, knob / 10.0)));
        EXPECT_NEAR (s.releaseSeconds, 0.05 * std::pow (70.0, knob / 10.0), 1e-6);
        EXPECT_FLOAT_EQ (s.releaseCoef, expected (s.releaseSeconds));

        // the opto law, and British mode halving the standard law even for Opto
        EXPECT_NEAR (settingsFor (5, false, 5, knob).releaseSeconds, 0.25 * std::pow (24.0, knob / 10.0), 1e-5);
        // At knob 5 the opto release is 0.25·√24 ≈ 1.22 s, and the British one is 0.025·√70 ≈
        // 0.209 s.
        EXPECT_NEAR (settingsFor (5, true, 5, knob).releaseSeconds, 0.5 * 0.05 * std::pow (70.0, knob / 10.0), 1e-6);
    }

    // Zero and negative times both land on the 1 µs floor; 0.06f is expected at its float value
    // widened to double.
    EXPECT_FLOAT_EQ (timeToCoef (0.0, rate), expected (1e-6));
    EXPECT_FLOAT_EQ (timeToCoef (-1.0, rate), expected (1e-6));
    EXPECT_FLOAT_EQ (timeToCoef (0.06f, rate), (float) std::exp (-1.0 / (0.059999998658895493 * rate)));
}
} // namespace
