/*
 * Turns one unit's ten raw parameter values into a UnitSettings snapshot, and holds the static
 * gain curve that the sample loop evaluates against that snapshot. fromRawValues rounds the choice
 * parameters and looks up the ratio row. It then applies the British overrides, and only after
 * that converts the attack and release times into one-pole coefficients. gainReductionDb reads
 * only ratioIndex, thresholdDb, kneeDb, slope and british from the result.
 */
#include "engine/UnitSettings.h"

#include "engine/KnobLaws.h"
#include "engine/UnitDsp.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr RatioSpec ratioTable[8] = {
    { 0.0f, 1.0f, 0.0f },      // 1:1
    { -22.0f, 2.0f, 30.0f },   // 2:1
    { -20.0f, 3.0f, 20.0f },   // 3:1
    { -18.0f, 4.0f, 14.0f },   // 4:1
    { -18.0f, 6.0f, 10.0f },   // 6:1
    { -16.0f, 10.0f, 6.0f },   // 10:1 Opto
    { -14.0f, 20.0f, 2.0f },   // 20:1
    { -14.0f, 1000.0f, 0.0f }, // Nuke
};

// Rounds to the nearest integer, so a raw choice value of 2.6 selects 3.
int roundedChoice (float raw) { return (int) std::lroundf (raw); }
} // namespace

RatioSpec ratioSpec (int ratioIndex)
{
    return ratioTable[std::clamp (ratioIndex, 0, 7)];
}

float timeToCoef (double seconds, double rate)
{
    // The 1 us floor keeps a zero or negative time from dividing by zero. Example: 10 ms at 48000
    // Hz gives exp(-1/480), about 0.99792.
    return (float) std::exp (-1.0 / (std::max (seconds, 0.000001) * rate));
}

UnitSettings UnitSettings::fromRawValues (const float* raw, double rate)
{
    UnitSettings s;
    // Only the ratio is clamped. A detector or audio value outside its list matches no case, so
    // every filter and distortion switch stays off.
    s.ratioIndex = std::clamp (roundedChoice (raw[UnitDsp::rawRatio]), 0, 7);
    s.opto = s.ratioIndex == 5;
    s.nuke = s.ratioIndex == 7;

    const int detector = roundedChoice (raw[UnitDsp::rawDetector]);
    s.detectorHp = detector == 1 || detector == 3;
    s.detector6k = detector == 2 || detector == 3;

    const int audio = roundedChoice (raw[UnitDsp::rawAudio]);
    s.audioHp = audio == 1 || audio == 3 || audio == 5;
    s.distortionMode = (audio == 2 || audio == 3) ? 2 : (audio == 4 || audio == 5) ? 3 : 0;

    s.power = raw[UnitDsp::rawPower] > 0.5f;
    s.british = raw[UnitDsp::rawBritish] > 0.5f;

    const auto spec = ratioSpec (s.ratioIndex);
    s.thresholdDb = spec.thresholdDb;
    s.kneeDb = spec.kneeDb;
    // Example: the 4:1 row gives a slope of 0.75, and Nuke's ratio of 1000 gives 0.999.
    s.slope = 1.0f - 1.0f / spec.ratio;

    // British mode overrides the row: a threshold 6 dB lower, a fixed 0.95 slope and a 1 dB knee.
    // Raising the index to at least 3 means the 1:1 early return in gainReductionDb is never
    // taken.
    if (s.british)
    {
        s.thresholdDb -= 6.0f;
        s.slope = 0.95f;
        s.kneeDb = 1.0f;
        s.opto = false;
        s.nuke = false;
        s.ratioIndex = std::max (s.ratioIndex, 3);
    }

    s.attackCoef = timeToCoef (attackKnobToSeconds (raw[UnitDsp::rawAttack]), rate);

    // Opto was already cleared in British mode, so the opto release law is only used outside it.
    float release = releaseKnobToSeconds (raw[UnitDsp::rawRelease], s.opto);
    if (s.british)
        release *= 0.5f;
    s.releaseSeconds = release;
    s.releaseCoef = timeToCoef (release, rate);
    return s;
}

float gainReductionDb (const UnitSettings& s, float levelDb)
{
    if (s.ratioIndex == 0)
        return 0.0f;

    const float over = levelDb - s.thresholdDb;
    const float knee = s.kneeDb;
    float gr = 0.0f;

    // Above the knee's upper half the curve is straight. Inside plus or minus knee/2 it is
    // quadratic. Example with the 4:1 row (threshold -18, knee 14, slope 0.75): a level of -10
    // gives 6 dB; -18 gives 0.75*49/28 = 1.3125 dB; -26 gives 0.
    if (knee <= 0.0f || 2.0f * over >= knee)
    {
        gr = std::max (over, 0.0f) * s.slope;
    }
    else if (2.0f * over > -knee)
    {
        const float t = over + knee / 2.0f;
        gr = s.slope * (t * t) / (2.0f * knee);
    }

    // This adds to the 0.95 slope, so above the knee the reduction grows by 1.3 dB per dB over the
    // threshold.
    if (s.british && over > 0.0f)
        gr += 0.35f * over;

    return std::min (gr, 60.0f);
}
