#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace vorn
{
// The host's bypass, keeping time with the processed signal. While bypassed
// the output is the input delayed by the plug-in's latency, so a bypassed
// track stays aligned with everything else the host compensates; switching
// fades linearly between the processed and the delayed dry signal.
//
// Per chunk: capture() takes the dry input before the chunk is processed in
// place, blend() then mixes the delayed dry into the processed result. All
// memory is taken in prepare(); the two audio-thread calls neither allocate
// nor lock.
class HostBypass
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double fadeSeconds = 0.02;

    // Sizes the delay lines for latencySamples and the dry store for chunks
    // of up to maxChunkSamples, clears both and sets the fade length at
    // sampleRate. The first blend() afterwards takes its state at once: a
    // plug-in activated while bypassed passes the delayed dry from its first
    // sample.
    void prepare (double sampleRate, int latencySamples, int maxChunkSamples);

    // Feeds the chunk's channels (at most maxChannels, at most the prepared
    // chunk length) through the delay lines and keeps what comes out for
    // blend().
    void capture (const juce::dsp::AudioBlock<float>& chunk) noexcept;

    // Mixes the delayed dry of the last capture() into the processed chunk,
    // moving towards the dry signal while bypassed and back otherwise.
    void blend (juce::dsp::AudioBlock<float>& chunk, bool bypassed) noexcept;

private:
    struct Line
    {
        std::vector<float> delay; // the last `latency` dry samples, oldest at pos
        int pos = 0;
        std::vector<float> dry;   // the delayed dry of the captured chunk
    };

    std::array<Line, maxChannels> lines;
    int latency = 0;
    int capacity = 0;
    bool settled = false;                 // false until the first blend after prepare
    juce::SmoothedValue<float> dryShare;  // 0 processed, 1 delayed dry
};
} // namespace vorn
