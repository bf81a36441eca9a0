#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

// One unit's readings, written by the audio thread at the end of every
// processing pass and polled by the editor without locks. The three fields
// are independent words: a reader may see values of two successive passes.
struct UnitMeter
{
    std::atomic<float> grDb { 0.0f };              // applied gain reduction, dB (0 or positive)
    std::atomic<float> distortionPercent { 0.0f }; // last finished 50 ms window, percent
    std::atomic<float> outDb { -100.0f };          // output peak, dB (floor -100)
};

// The reading of one finished distortion window, in percent: the residual's
// energy without its share proportional to the clean signal (a change of
// level, not a distortion), relative to the whole fundamental. The sums are
// the window's residual energy, clean energy and their cross product.
inline float windowDistortionPercent (double residualSq, double cleanSq, double cross)
{
    if (! (cleanSq > 1e-12))
        return 0.0f;
    const double share = 1.0 + cross / cleanSq;
    const double reference = cleanSq * share * share;
    if (! (reference > 1e-12))
        return 0.0f;
    return (float) (100.0 * std::sqrt (std::max (0.0, residualSq - cross * cross / cleanSq) / reference));
}
