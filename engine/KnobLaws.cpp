#include "engine/KnobLaws.h"

#include <cmath>

namespace
{
float knobToDb (float v, float belowOneOffsetDb, float dbPerStep)
{
    if (v <= 0.001f)
        return -120.0f;
    if (v < 1.0f)
        return 20.0f * std::log10 (v) - belowOneOffsetDb;
    return (v - 5.0f) * dbPerStep;
}

float knobPosition (float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 10.0f)
        return 1.0f;
    return v / 10.0f;
}
} // namespace

float inputKnobToDb (float v)  { return knobToDb (v, 24.0f, 6.0f); }
float outputKnobToDb (float v) { return knobToDb (v, 16.0f, 4.0f); }

float dbToGain (float db)
{
    if (db <= -119.0f)
        return 0.0f;
    return std::pow (10.0f, db / 20.0f);
}

juce::String dbText (float db)
{
    if (db <= -119.0f)
        return "-inf dB";
    return juce::String (db, 1) + " dB";
}

float attackKnobToSeconds (float v)
{
    return 5.0e-5f * std::pow (600.0f, knobPosition (v));
}

float releaseKnobToSeconds (float v, bool opto)
{
    const float p = knobPosition (v);
    return opto ? 0.25f * std::pow (24.0f, p)
                : 0.05f * std::pow (70.0f, p);
}
