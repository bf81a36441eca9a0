#pragma once

#include <juce_core/juce_core.h>

// The knob laws: one definition serves the parameters' value texts, the
// per-pass unit settings and activation. Knob values run from 0 to 10.

float inputKnobToDb (float v);
float outputKnobToDb (float v);
float dbToGain (float db);
juce::String dbText (float db);
float attackKnobToSeconds (float v);
float releaseKnobToSeconds (float v, bool opto);
