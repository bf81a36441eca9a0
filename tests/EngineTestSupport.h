#pragma once

#include "EngineReference.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <vector>

namespace enginetest
{
// Sets a parameter to a plain value (knob position, choice index, 0 or 1),
// as the host would.
inline void setParam (VornClampAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline void setUnitParam (VornClampAudioProcessor& p, const char* name, int unit, float plainValue)
{
    setParam (p, VornClampAudioProcessor::pid (name, unit), plainValue);
}

// The processor's present parameter values, as the reference reads them.
inline reference::Controls controlsOf (const VornClampAudioProcessor& p)
{
    reference::Controls c;
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 10; ++k)
            c.unit[u][k] = p.units[(size_t) u].raw[k]->load();
    c.link = p.linkRaw->load() > 0.5f;
    c.imageLink = p.imageLinkRaw->load() > 0.5f;
    c.scExternal = p.scExternalRaw->load() > 0.5f;
    return c;
}

// Stereo and mono main bus with the side-chain bus enabled or disabled.
inline bool setLayout (VornClampAudioProcessor& p, int mainChannels, int sidechainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto set = [] (int n) {
        return n == 0 ? juce::AudioChannelSet::disabled()
             : n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    };
    layout.inputBuses.add (set (mainChannels));
    layout.inputBuses.add (set (sidechainChannels));
    layout.outputBuses.add (set (mainChannels));
    return p.setBusesLayout (layout);
}

inline float sine (int i, double freq, double rate, float amplitude)
{
    return amplitude * (float) std::sin (2.0 * M_PI * freq * (double) i / rate);
}

// A music-like test signal: a bass line, a chord with a slow swell, decaying
// drum hits and a little noise, peaking near the given level.
inline void musicLike (float* out, int n, double rate, int channel, float peak, unsigned seed = 1)
{
    juce::Random rng ((juce::int64) seed + channel);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double beat = std::fmod (t, 0.5);
        const double bass = 0.35 * std::sin (2 * M_PI * 55.0 * t) + 0.12 * std::sin (2 * M_PI * 110.0 * t + 0.3);
        const double swell = 0.5 + 0.5 * std::sin (2 * M_PI * 0.25 * t + channel);
        const double chord = swell * 0.12 * (std::sin (2 * M_PI * 220.0 * t) + std::sin (2 * M_PI * 277.18 * t + channel)
                                             + std::sin (2 * M_PI * 329.63 * t));
        const double kick = std::exp (-beat * 18.0) * 0.6 * std::sin (2 * M_PI * (50.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
        const double hat = std::exp (-std::fmod (t, 0.125) * 60.0) * 0.08 * (rng.nextFloat() * 2.0 - 1.0);
        out[i] = (float) (peak * (bass + chord + kick + hat));
    }
}
} // namespace enginetest
