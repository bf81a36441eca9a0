#pragma once

// One unit's parameters, read once at the start of a processing pass and
// turned into what the sample loop needs: the gain computer's curve, the
// ballistics' coefficients and the filter and distortion switches.
struct UnitSettings
{
    int ratioIndex = 0;       // 0..7; at least 3 in British mode
    bool opto = false;        // "10:1 Opto" (never in British mode)
    bool nuke = false;        // "Nuke" (never in British mode)
    bool detectorHp = false;
    bool detector6k = false;
    bool audioHp = false;
    bool power = false;
    bool british = false;
    int distortionMode = 0;   // 0 none, 2 second order, 3 third order
    float thresholdDb = 0.0f;
    float kneeDb = 0.0f;
    float slope = 0.0f;       // 1 - 1/ratio
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float releaseSeconds = 0.0f;

    // Builds the snapshot from the unit's ten raw parameter values (in the
    // order of VornClampAudioProcessor::unitParams) at the given processing
    // rate in Hz.
    static UnitSettings fromRawValues (const float* rawValues, double rate);
};

// One row of the ratio table.
struct RatioSpec
{
    float thresholdDb;
    float ratio;
    float kneeDb;
};

// The ratio table, indexed by the Ratio choice (clamped to 0..7).
RatioSpec ratioSpec (int ratioIndex);

// One-pole coefficient of a time constant in seconds at a rate in Hz:
// exp(-1 / (max(t, 1 us) * rate)), computed in double, stored as float.
float timeToCoef (double seconds, double rate);

// The static gain computer: the gain reduction in dB (0 to 60) for a
// detector level in dB.
float gainReductionDb (const UnitSettings& settings, float levelDb);
