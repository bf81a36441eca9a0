// The compressor through the binary interface: rates, bus layouts, the
// side-chain, block sizes, reported latency, the settled gain reduction and
// bypass.

#include "HostFixture.h"

#include <cmath>
#include <vector>

namespace vornhost
{
namespace
{
constexpr auto kMono = Vst::SpeakerArr::kMono;
constexpr auto kStereo = Vst::SpeakerArr::kStereo;
constexpr auto kEmpty = Vst::SpeakerArr::kEmpty;

// The oversampler's latency in host samples: four times oversampled up to
// 50 kHz, twice up to 100 kHz, none above.
int expectedLatency (double rate)
{
    return rate <= 50000.0 ? 61 : rate <= 100000.0 ? 49 : 0;
}

struct Setup
{
    double rate;
    int mainChannels;
    int keyChannels; // 0: the side-chain bus is off
    bool keyed;      // "scExternal" on and a key signal on the side chain
};

class EngineThroughHost : public PluginInstanceTest, public ::testing::WithParamInterface<Setup>
{
};

TEST_P (EngineThroughHost, EveryBlockSizeFiniteWithTheReportedLatency)
{
    const auto s = GetParam();
    const int maxBlock = 4096;
    ASSERT_EQ (host->setBusArrangements ({ s.mainChannels == 1 ? kMono : kStereo,
                                           s.keyChannels == 0 ? kEmpty : s.keyChannels == 1 ? kMono : kStereo },
                                         { s.mainChannels == 1 ? kMono : kStereo }),
               Steinberg::kResultTrue);
    if (s.keyChannels == 0)
        host->activateBus (Vst::kInput, 1, false);

    if (s.keyed)
    {
        auto changes = Steinberg::owned (new ParameterChanges());
        ASSERT_TRUE (host->startProcessing (s.rate, maxBlock));
        changes->set (parameterTitled ("Side-Chain External").id, 1.0, 0);
        ASSERT_EQ (host->process (1, changes), Steinberg::kResultTrue);
        host->stopProcessing();
    }

    ASSERT_TRUE (host->startProcessing (s.rate, maxBlock));
    EXPECT_EQ ((int) host->getProcessor()->getLatencySamples(), expectedLatency (s.rate));
    EXPECT_EQ (host->channelCount (Vst::kOutput, 0), s.mainChannels);

    auto music = sineSource (1000.0, 0.5, s.rate);
    auto key = sineSource (150.0, 0.8, s.rate);
    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        const int blocks = std::max (1, (int) (0.1 * s.rate) / blockSize);
        const auto stats = runBlocks (*host, blocks, blockSize, [&] (int32 bus, int32 ch, long long position) {
            return bus == 0 ? music (bus, ch, position) : (s.keyed ? key (bus, ch, position) : 0.0f);
        });
        EXPECT_EQ (stats.failedBlocks, 0) << blockSize;
        EXPECT_TRUE (stats.allFinite) << blockSize;
        EXPECT_GT (stats.rms(), 0.01) << blockSize;
        EXPECT_LT (stats.peak, 1.0) << blockSize; // compressed below the input's 0.5 plus make-up of 0 dB
    }
    host->stopProcessing();
}

std::vector<Setup> setups()
{
    std::vector<Setup> list;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int main : { 1, 2 })
            for (int key : { 0, 1, 2 })
                list.push_back ({ rate, main, key, key > 0 && main == 2 });
    return list;
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, EngineThroughHost, ::testing::ValuesIn (setups()),
                          [] (const ::testing::TestParamInfo<Setup>& info) {
                              return std::to_string ((int) info.param.rate) + (info.param.mainChannels == 1 ? "_mono" : "_stereo")
                                   + "_key" + std::to_string (info.param.keyChannels) + (info.param.keyed ? "_keyed" : "");
                          });

using EngineLevels = PluginInstanceTest;

// rms of one channel's output over the given blocks, input a sine
double settledRms (Vst3PluginHost& host, double rate, double amplitude, int blocks, int blockSize, double frequency)
{
    auto sine = sineSource (frequency, amplitude, rate);
    double sum = 0.0;
    long long count = 0, position = 0;
    for (int b = 0; b < blocks; ++b, position += blockSize)
    {
        for (int32 bus = 0; bus < host.busCount (Vst::kInput); ++bus)
            for (int32 ch = 0; ch < host.channelCount (Vst::kInput, bus); ++ch)
                if (auto* x = host.channel (Vst::kInput, bus, ch))
                    for (int i = 0; i < blockSize; ++i)
                        x[i] = bus == 0 ? sine (bus, ch, position + i) : 0.0f;
        host.process (blockSize);
        if (b >= blocks / 2)
            for (int i = 0; i < blockSize; ++i)
            {
                const double y = host.channel (Vst::kOutput, 0, 0)[i];
                sum += y * y;
                ++count;
            }
    }
    return std::sqrt (sum / (double) count);
}

TEST_F (EngineLevels, LoudSineIsReducedAsTheGainComputerPredicts)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        ASSERT_TRUE (host->startProcessing (rate, 512));
        // A 10 kHz sine keeps the 2 ms peak detector within 2.5 % of its
        // amplitude; at 0.5 (-6 dB, plus the colour's 0.0035 x^2) the default
        // 6:1 reduces (L + 18) * 5/6 above the knee's upper edge of -13 dB.
        const double amplitude = 0.5, level = 20.0 * std::log10 (amplitude + 0.0035 * amplitude * amplitude);
        const double predicted = (level + 18.0) * 5.0 / 6.0;
        const double out = settledRms (*host, rate, amplitude, (int) (0.5 * rate) / 512, 512, 10000.0);
        const double measured = 20.0 * std::log10 (amplitude / std::sqrt (2.0) / out);
        EXPECT_NEAR (measured, predicted, 0.5) << rate;
        host->stopProcessing();
    }
}

TEST_F (EngineLevels, BypassReturnsTheInput)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        ASSERT_TRUE (host->startProcessing (rate, 512));
        auto changes = Steinberg::owned (new ParameterChanges());
        changes->set (parameterTitled ("Bypass L").id, 1.0, 0);
        changes->set (parameterTitled ("Bypass R").id, 1.0, 0);
        ASSERT_EQ (host->process (512, changes), Steinberg::kResultTrue);

        const int latency = (int) host->getProcessor()->getLatencySamples();
        auto sine = sineSource (1000.0, 0.5, rate);
        std::vector<float> in, out;
        const int blocks = (int) (0.2 * rate) / 512;
        long long position = 0;
        for (int b = 0; b < blocks; ++b, position += 512)
        {
            for (int32 ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    host->channel (Vst::kInput, 0, ch)[i] = sine (0, ch, position + i);
            for (int i = 0; i < 512; ++i)
                in.push_back (sine (0, 0, position + i));
            ASSERT_EQ (host->process (512), Steinberg::kResultTrue);
            for (int i = 0; i < 512; ++i)
                out.push_back (host->channel (Vst::kOutput, 0, 0)[i]);
        }

        // past the 20 ms ramp the output is the input, delayed by the
        // reported latency (and band-limited by the oversampler's filters)
        double worst = 0.0;
        for (size_t i = (size_t) (0.05 * rate); i < out.size(); ++i)
            worst = std::max (worst, std::abs ((double) out[i] - (double) in[i - (size_t) latency]));
        EXPECT_LT (worst, rate > 100000.0 ? 1e-7 : 2e-3) << rate;
        host->stopProcessing();
    }
}
} // namespace
} // namespace vornhost
