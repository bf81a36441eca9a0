#include "engine/HostBypass.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
void HostBypass::prepare (double sampleRate, int latencySamples, int maxChunkSamples)
{
    latency = std::max (0, latencySamples);
    capacity = std::max (1, maxChunkSamples);

    for (auto& line : lines)
    {
        line.delay.assign ((size_t) latency, 0.0f);
        line.pos = 0;
        line.dry.assign ((size_t) capacity, 0.0f);
    }

    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    dryShare.reset (rate, fadeSeconds);
    dryShare.setCurrentAndTargetValue (0.0f);
    settled = false;
}

void HostBypass::capture (const juce::dsp::AudioBlock<float>& chunk) noexcept
{
    const int numChannels = std::min ((int) chunk.getNumChannels(), maxChannels);
    const int n = std::min ((int) chunk.getNumSamples(), capacity);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[(size_t) c];
        const float* in = chunk.getChannelPointer ((size_t) c);
        float* dry = line.dry.data();

        if (latency == 0)
        {
            std::copy (in, in + n, dry);
            continue;
        }

        float* delay = line.delay.data();
        int pos = line.pos;
        for (int i = 0; i < n; ++i)
        {
            dry[i] = delay[pos];
            delay[pos] = in[i];
            if (++pos == latency)
                pos = 0;
        }
        line.pos = pos;
    }
}

void HostBypass::blend (juce::dsp::AudioBlock<float>& chunk, bool bypassed) noexcept
{
    const int numChannels = std::min ((int) chunk.getNumChannels(), maxChannels);
    const int n = std::min ((int) chunk.getNumSamples(), capacity);
    const float target = bypassed ? 1.0f : 0.0f;

    if (settled)
    {
        dryShare.setTargetValue (target);
    }
    else
    {
        dryShare.setCurrentAndTargetValue (target);
        settled = true;
    }

    if (! dryShare.isSmoothing())
    {
        if (dryShare.getCurrentValue() >= 1.0f)
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (lines[(size_t) c].dry.data(), n, chunk.getChannelPointer ((size_t) c));
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float f = dryShare.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            // exact at both ends: all processed at 0, all dry at 1
            float* out = chunk.getChannelPointer ((size_t) c);
            out[i] = (1.0f - f) * out[i] + f * lines[(size_t) c].dry[(size_t) i];
        }
    }
}
} // namespace vorn
