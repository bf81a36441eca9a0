#pragma once

// Shared set-up for the tests that drive the built bundle through the VST3
// interfaces. The module is loaded once per process, as a workstation keeps
// a module loaded while it creates and destroys instances.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace vornhost
{

/** Host ID of a parameter: the 31-multiplier hash of its string ID with the
    top bit cleared. Saved automation depends on it staying put. */
inline Steinberg::Vst::ParamID hostIdOf (const std::string& stringId)
{
    uint32_t hash = 0;

    for (unsigned char c : stringId)
        hash = 31u * hash + c;

    return hash & 0x7fffffffu;
}

/** The framework's own bypass and program-change parameters. */
constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;  // 'byps'
constexpr Steinberg::Vst::ParamID programId = 0x70727374; // 'prst'

/** The bundle under test: $VORNCLAMP_VST3_BUNDLE if set, else the one the build made. */
inline std::string bundlePath()
{
    if (const char* fromEnvironment = std::getenv ("VORNCLAMP_VST3_BUNDLE"))
        if (*fromEnvironment != 0)
            return fromEnvironment;

    return VORNCLAMP_VST3_BUNDLE;
}

/** The loaded module, or null with the reason in error. One instance stays
    alive beside it for the whole run, as in a session where the plug-in is
    already in use: the framework inside the module then stays initialised
    between tests instead of starting up again for each one. */
inline std::shared_ptr<Vst3Module> sharedModule (std::string& error)
{
    struct Loaded
    {
        std::string error;
        std::shared_ptr<Vst3Module> module;
        std::unique_ptr<Vst3PluginHost> resident;
    };

    static Loaded loaded = []
    {
        Loaded result;
        result.module = Vst3Module::load (bundlePath(), result.error);

        if (result.module != nullptr)
        {
            result.resident = std::make_unique<Vst3PluginHost> (result.module);
            std::string ignored;
            result.resident->create (ignored);
        }

        return result;
    }();

    error = loaded.error;
    return loaded.module;
}

/** Level figures of what came out of the output buses. */
struct OutputStats
{
    bool allFinite = true;
    double peak = 0.0;
    double sumOfSquares = 0.0;
    long long numSamples = 0;
    int failedBlocks = 0;

    double rms() const { return numSamples > 0 ? std::sqrt (sumOfSquares / (double) numSamples) : 0.0; }
};

/** Processes numBlocks blocks. Before each block every active input channel
    is filled from source (bus, channel, sample position); every output
    channel of the blocks from measureFrom on is measured. */
template <typename Source>
OutputStats runBlocks (Vst3PluginHost& host, int numBlocks, int blockSize, Source&& source, int measureFrom = 0)
{
    OutputStats stats;
    long long position = 0;

    for (int block = 0; block < numBlocks; ++block, position += blockSize)
    {
        for (int32 bus = 0; bus < host.busCount (Vst::kInput); ++bus)
            for (int32 ch = 0; ch < host.channelCount (Vst::kInput, bus); ++ch)
                if (auto* samples = host.channel (Vst::kInput, bus, ch))
                    for (int i = 0; i < blockSize; ++i)
                        samples[i] = source (bus, ch, position + i);

        if (host.process (blockSize) != Steinberg::kResultTrue)
            ++stats.failedBlocks;

        if (block < measureFrom)
            continue;

        for (int32 bus = 0; bus < host.busCount (Vst::kOutput); ++bus)
        {
            for (int32 ch = 0; ch < host.channelCount (Vst::kOutput, bus); ++ch)
            {
                const auto* samples = host.channel (Vst::kOutput, bus, ch);

                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = samples[i];

                    if (! std::isfinite (x))
                    {
                        stats.allFinite = false;
                        continue;
                    }

                    stats.peak = std::max (stats.peak, std::abs (x));
                    stats.sumOfSquares += x * x;
                    ++stats.numSamples;
                }
            }
        }
    }

    return stats;
}

/** A sine of the given frequency and amplitude at the given rate. */
inline auto sineSource (double frequency, double amplitude, double sampleRate)
{
    return [=] (int32, int32, long long position)
    {
        return (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * (double) position / sampleRate));
    };
}

/** A fresh, created plug-in instance per test. */
class PluginInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        module = sharedModule (error);
        ASSERT_NE (module, nullptr) << "cannot load " << bundlePath() << ": " << error;

        host = std::make_unique<Vst3PluginHost> (module);
        ASSERT_TRUE (host->create (error)) << error;
    }

    void TearDown() override
    {
        host.reset();
    }

    /** The parameter with the given title; id kNoParamId when there is none. */
    ParameterDescription parameterTitled (const std::string& title) const
    {
        for (auto& p : host->parameters())
            if (p.title == title)
                return p;

        ParameterDescription none;
        none.id = Vst::kNoParamId;
        return none;
    }

    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<Vst3PluginHost> host;
};

} // namespace vornhost
