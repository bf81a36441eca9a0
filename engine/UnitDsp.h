#pragma once

#include "engine/NukeRelease.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// One single-precision filter section in transposed direct form II, a0
// normalised to 1. First-order sections leave b2 and a2 at 0; the default
// section passes its input unchanged.
struct Biquad
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clearState() noexcept { s1 = s2 = 0.0f; }
};

// The per-unit DSP record. The processor holds two, unit 0 (left channel)
// then unit 1 (right channel). prepareToPlay sets the coefficients and the
// smoothers and clears everything else; the sample loop owns it afterwards.
struct UnitDsp
{
    Biquad audioHp1;   // first-order 45.666 Hz high-pass of the audio path
    Biquad audioHp2;   // second-order 41.7272 Hz high-pass (Q 0.691), after audioHp1
    Biquad detectorHp; // first-order 100 Hz high-pass of the detector path
    Biquad detector6k; // +10 dB peak at 6 kHz of the detector path, after detectorHp

    float grEnvelope = 0.0f;    // smoothed gain reduction, dB
    float optoSlow = 0.0f;      // slow gain-reduction memory of the opto ballistics, dB
    float detectorPeak = 0.0f;  // linear peak of the detector signal
    float dcState = 0.0f;       // 1 Hz low-pass whose output is taken off the wet signal
    float residualState = 0.0f; // 10 Hz low-pass of the distortion meter's residual

    juce::SmoothedValue<float> inputGain;  // linear factor
    juce::SmoothedValue<float> outputGain; // linear factor
    juce::SmoothedValue<float> mix;        // wet share: 1 processed, 0 dry

    double sumResidualSq = 0.0; // distortion-meter window sums
    double sumCleanSq = 0.0;
    double sumCross = 0.0;
    int windowCount = 0;            // samples in the current distortion window
    float distortionPercent = 0.0f; // result of the last finished window

    // The "Nuke" release coefficient over the envelope, fitted to the
    // unit's release time and rate whenever they change.
    NukeReleaseCurve nukeRelease;

    // Raw parameter values, in the order of VornClampAudioProcessor::unitParams.
    std::atomic<float>* raw[10] {};

    // Indices into raw, in the order of VornClampAudioProcessor::unitParams.
    enum RawIndex
    {
        rawInput = 0, rawAttack, rawRelease, rawOutput, rawRatio,
        rawDetector, rawAudio, rawBypass, rawPower, rawBritish
    };

    // Clears every filter, envelope and distortion-meter state (coefficients
    // and smoothers stay).
    void clearSignalState() noexcept
    {
        audioHp1.clearState();
        audioHp2.clearState();
        detectorHp.clearState();
        detector6k.clearState();
        grEnvelope = optoSlow = detectorPeak = dcState = residualState = 0.0f;
        sumResidualSq = sumCleanSq = sumCross = 0.0;
        windowCount = 0;
        distortionPercent = 0.0f;
    }
};
