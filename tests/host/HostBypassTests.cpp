// The host's own bypass parameter through the binary interface: a bypassed
// instance keeps the time of the latency it reports, and switching fades.

#include "HostFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vornhost
{
namespace
{
constexpr int maxBlock = 512;

// Uniform noise in [-0.9, 0.9), a different sequence per bus and channel, as
// a function of the sample position so that any delayed copy can be recomputed.
float noise (int32 bus, int32 ch, long long position)
{
    uint64_t x = (uint64_t) position * 0x9E3779B97F4A7C15ull + (uint64_t) (bus * 2 + ch + 1) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return (float) ((double) (x >> 40) / (double) (1ull << 24) * 1.8 - 0.9);
}

// Streams numSamples of source through the plug-in in blocks of the given
// sizes, in turn. The host bypass is sent whenever bypassAt (position of the
// block's first sample) differs from what was last sent; startsBypassed says
// what the instance was left at. Returns the main output's channels.
template <typename Source, typename BypassAt>
std::vector<std::vector<float>> stream (Vst3PluginHost& host, long long numSamples, const std::vector<int>& blockSizes,
                                        Source&& source, BypassAt&& bypassAt, bool startsBypassed = false)
{
    std::vector<std::vector<float>> out ((size_t) host.channelCount (Vst::kOutput, 0));
    auto changes = Steinberg::owned (new ParameterChanges());
    bool bypassed = startsBypassed;
    long long position = 0;

    for (size_t b = 0; position < numSamples; ++b)
    {
        const int n = (int) std::min<long long> (blockSizes[b % blockSizes.size()], numSamples - position);

        for (int32 bus = 0; bus < host.busCount (Vst::kInput); ++bus)
            for (int32 ch = 0; ch < host.channelCount (Vst::kInput, bus); ++ch)
                if (auto* x = host.channel (Vst::kInput, bus, ch))
                    for (int i = 0; i < n; ++i)
                        x[i] = source (bus, ch, position + i);

        changes->clear();
        if (bypassAt (position) != bypassed)
        {
            bypassed = ! bypassed;
            changes->set (bypassId, bypassed ? 1.0 : 0.0, 0);
        }

        EXPECT_EQ (host.process (n, changes), Steinberg::kResultTrue);

        for (size_t ch = 0; ch < out.size(); ++ch)
            out[ch].insert (out[ch].end(), host.channel (Vst::kOutput, 0, (int32) ch),
                            host.channel (Vst::kOutput, 0, (int32) ch) + n);
        position += n;
    }

    return out;
}

// Largest difference between out[from..to) and the main input delayed by
// latency (silence before the first sample).
template <typename Source>
double worstAgainstDelayedInput (const std::vector<float>& out, int32 ch, Source&& source, int latency,
                                 size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from; i < std::min (to, out.size()); ++i)
    {
        const long long k = (long long) i - latency;
        const double expected = k >= 0 ? source (0, ch, k) : 0.0;
        worst = std::max (worst, std::abs ((double) out[i] - expected));
    }
    return worst;
}

double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double most = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        most = std::max (most, std::abs ((double) x[i] - (double) x[i - 1]));
    return most;
}

const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
} // namespace

using HostBypass = PluginInstanceTest;

TEST_F (HostBypass, BypassedFromTheStartPassesTheInputDelayedByTheLatency)
{
    // Block sizes that cut across the delay line's length and the prepared maximum.
    const std::vector<int> sizes { maxBlock, 1, 100, 37, 256, 61 };

    for (int channels : { 2, 1 })
    for (double rate : rates)
    {
        SCOPED_TRACE (channels);
        SCOPED_TRACE (rate);

        // a fresh instance, not bypassed
        std::string error;
        ASSERT_TRUE (host->create (error)) << error;
        const auto main = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        ASSERT_EQ (host->setBusArrangements ({ main, Vst::SpeakerArr::kStereo }, { main }), Steinberg::kResultTrue);

        ASSERT_TRUE (host->startProcessing (rate, maxBlock));
        ASSERT_EQ (host->channelCount (Vst::kOutput, 0), channels);
        const int latency = (int) host->getProcessor()->getLatencySamples();
        const auto length = (long long) (0.25 * rate);

        // Bypassed in the first block; then deactivated and activated again
        // with the bypass left on, as a workstation does when it restarts audio.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            const auto out = stream (*host, length, sizes, noise, [] (long long) { return true; }, round > 0);

            for (int32 ch = 0; ch < channels; ++ch)
                EXPECT_LT (worstAgainstDelayedInput (out[(size_t) ch], ch, noise, latency, 0, out[0].size()), 1e-6) << ch;
            EXPECT_EQ ((int) host->getProcessor()->getLatencySamples(), latency) << "bypassed";

            host->stopProcessing();
            ASSERT_TRUE (host->startProcessing (rate, maxBlock));
            EXPECT_EQ ((int) host->getProcessor()->getLatencySamples(), latency) << "activated while bypassed";
        }

        host->stopProcessing();
    }
}

TEST_F (HostBypass, SwitchingOnAndOffMidStreamNeverStepsBeyondTheSignal)
{
    // A -3 dBFS sine at default settings: bypass on at 0.5 s, off at 1 s. At
    // 50 Hz the sine's own steps are small enough that a fade much shorter
    // than 20 ms would stand out.
    for (double frequency : { 1000.0, 50.0 })
    for (double rate : rates)
    {
        SCOPED_TRACE (frequency);
        SCOPED_TRACE (rate);
        ASSERT_TRUE (host->startProcessing (rate, maxBlock));
        const int latency = (int) host->getProcessor()->getLatencySamples();

        auto sine = sineSource (frequency, 0.708, rate);
        const auto at = [rate] (double seconds) { return (size_t) (seconds * rate); };
        const auto out = stream (*host, (long long) at (1.5), { maxBlock }, sine,
                                 [&] (long long position) { return position >= (long long) at (0.5) && position < (long long) at (1.0); });
        EXPECT_EQ ((int) host->getProcessor()->getLatencySamples(), latency);

        for (size_t ch = 0; ch < out.size(); ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& y = out[ch];

            // Each side's own largest step, settled: compressed before the
            // switch, dry once the fade is over.
            const double processedStep = largestStep (y, at (0.3), at (0.5));
            const double dryStep = largestStep (y, at (0.8), at (1.0));
            // (a linear fade between two levels adds a slope of its own, far
            // below 1 % of the louder side's step over 20 ms)
            const double allowed = 1.01 * std::max (processedStep, dryStep);

            // The fades and what follows them.
            EXPECT_LE (largestStep (y, at (0.5) - 1, at (0.6)), allowed);
            EXPECT_LE (largestStep (y, at (1.0) - 1, at (1.1)), allowed);

            // From the block after the switch plus the fade on, the input
            // itself, delayed.
            EXPECT_LT (worstAgainstDelayedInput (y, (int32) ch, sine, latency, at (0.5) + maxBlock + at (0.02), at (1.0)), 1e-6);
        }

        host->stopProcessing();
    }
}
} // namespace vornhost
