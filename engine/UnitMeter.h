#pragma once

#include <atomic>

// One unit's readings, written by the audio thread at the end of every
// processing pass and polled by the editor without locks.
struct UnitMeter
{
    std::atomic<float> grDb { 0.0f };          // applied gain reduction, dB (0 or positive)
    std::atomic<float> distortionPct { 0.0f }; // last finished 50 ms window, percent
    std::atomic<float> outputDb { -100.0f };   // output peak, dB (floor -100)
};
