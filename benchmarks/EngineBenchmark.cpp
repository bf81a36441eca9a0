// The compressor's cost against its floor, the oversampler alone.
//
// A stereo instance at 48 kHz in 512-sample blocks on a music-like signal:
//   (a) default settings,
//   (b) the most expensive settings ("Dist 3 + HP", "HP + 6K Band", "Nuke",
//       image link on), and (b hot) the same with the input 12 dB hotter,
//   (c) the bare oversampler round trip, configured as the processor's.
// Each reports its real-time factor (seconds of audio per CPU second); the
// run ends with the cost ratios (a)/(c), (b)/(c) and (b hot)/(c), medians of
// the repetitions.

#include "engine/PluginProcessor.h"

#include "RepeatedRun.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalSeconds = 8;

// A bass line, a swelling chord, decaying drum hits and hi-hat noise; it
// peaks near -3 dBFS and sits mostly around -20 dBFS.
struct MusicSignal
{
    std::vector<float> channels[2];

    MusicSignal()
    {
        const int n = (int) hostRate * signalSeconds;
        juce::Random rng (42);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& out = channels[ch];
            out.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const double t = i / hostRate;
                const double beat = std::fmod (t, 0.5), bar = std::fmod (t, 2.0);
                const double note = bar < 1.0 ? 55.0 : 73.42;
                const double bass = 0.25 * std::sin (2 * M_PI * note * t) + 0.08 * std::sin (4 * M_PI * note * t + 0.3);
                const double swell = 0.5 + 0.5 * std::sin (2 * M_PI * 0.25 * t + ch);
                const double chord = swell * 0.07
                                   * (std::sin (2 * M_PI * 220.0 * t) + std::sin (2 * M_PI * 277.18 * t + ch)
                                      + std::sin (2 * M_PI * 329.63 * t) + 0.5 * std::sin (2 * M_PI * 880.0 * t));
                const double kick = std::exp (-beat * 14.0) * 0.45
                                  * std::sin (2 * M_PI * (45.0 + 90.0 * std::exp (-beat * 25.0)) * beat);
                const double snareAt = std::fmod (t + 0.25, 0.5);
                const double snare = std::exp (-snareAt * 30.0) * 0.18 * (rng.nextFloat() * 2.0 - 1.0);
                const double hat = std::exp (-std::fmod (t, 0.125) * 80.0) * 0.05 * (rng.nextFloat() * 2.0 - 1.0);
                out[(size_t) i] = (float) (bass + chord + kick + snare + hat);
            }
        }
    }

    // Copies block number b (wrapping round) into the first two channels.
    void fill (juce::AudioBuffer<float>& buffer, long b) const
    {
        const int blocks = (int) channels[0].size() / blockSize;
        const int start = (int) (b % blocks) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, channels[ch].data() + start, blockSize);
    }
};

const MusicSignal& music()
{
    static const MusicSignal signal;
    return signal;
}

void setParam (VornClampAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void reportRealTimeFactor (benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / hostRate,
                                                benchmark::Counter::kIsRate);
}

void runProcessor (benchmark::State& state, bool expensive, bool hot)
{
    VornClampAudioProcessor p;
    if (expensive)
        for (int u = 0; u < 2; ++u)
        {
            setParam (p, VornClampAudioProcessor::pid ("audio", u), 5);
            setParam (p, VornClampAudioProcessor::pid ("detector", u), 3);
            setParam (p, VornClampAudioProcessor::pid ("ratio", u), 7);
            setParam (p, "imageLink", 1);
        }
    if (hot)
        for (int u = 0; u < 2; ++u)
            setParam (p, VornClampAudioProcessor::pid ("input", u), 7); // +12 dB

    p.prepareToPlay (hostRate, blockSize);
    juce::AudioBuffer<float> buffer (4, blockSize); // main pair, then an idle side chain
    buffer.clear();
    juce::MidiBuffer midi;
    long b = 0;

    for (auto _ : state)
    {
        music().fill (buffer, b++);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state);
}

void Defaults (benchmark::State& state) { runProcessor (state, false, false); }
void MostExpensive (benchmark::State& state) { runProcessor (state, true, false); }
void MostExpensiveHot (benchmark::State& state) { runProcessor (state, true, true); }

void OversamplerOnly (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os.initProcessing (blockSize);
    juce::AudioBuffer<float> buffer (4, blockSize);
    buffer.clear();
    long b = 0;

    for (auto _ : state)
    {
        music().fill (buffer, b++);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, blockSize);
        auto up = os.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        os.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state);
}

BENCHMARK (OversamplerOnly);
BENCHMARK (Defaults);
BENCHMARK (MostExpensive);
BENCHMARK (MostExpensiveHot);

// Collects each benchmark's CPU time (the median when repeated) and prints
// the ratios at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && cpu.count (name) == 0))
                cpu[name] = run.GetAdjustedCPUTime();
            if (median)
                medians.insert (name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (cpu.count ("OversamplerOnly") == 0)
            return;
        const double floor = cpu["OversamplerOnly"];
        std::printf ("\nCost relative to the bare oversampler round trip (%s):\n",
                     medians.empty() ? "single runs" : "medians");
        const struct { const char* name; const char* label; double goal; } rows[] = {
            { "Defaults", "(a)/(c) defaults", 1.4 },
            { "MostExpensive", "(b)/(c) most expensive", 1.75 },
            { "MostExpensiveHot", "(b)/(c) most expensive, +12 dB", 2.5 },
        };
        for (const auto& row : rows)
            if (cpu.count (row.name) != 0)
            {
                const double ratio = cpu[row.name] / floor;
                std::printf ("  %-34s %5.2f   goal %.2f  %s\n", row.label, ratio, row.goal,
                             ratio <= row.goal ? "met" : "NOT met");
            }
    }

private:
    std::map<std::string, double> cpu;
    std::set<std::string> medians;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    RatioReporter reporter;
    runRepeated (argc, argv, 9, reporter);
    benchmark::Shutdown();
    return 0;
}
