#pragma once

#include <atomic>

// The per-unit DSP record. The processor holds two, unit 0 (left channel)
// then unit 1 (right channel).
struct UnitDsp
{
    // Raw parameter values, in the order of VornClampAudioProcessor::unitParams.
    std::atomic<float>* raw[10] {};
};
