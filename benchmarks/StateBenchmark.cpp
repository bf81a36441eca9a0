// What a restore costs through the VST3 interface: a saved state with no user
// presets and with 10,000 of them in the folder, and the chunks a damaged or
// hostile project can hold, each against the plain restore in one run:
//   ./build/benchmarks/VornclampStateBenchmark
// Instances are made with XDG_CONFIG_HOME pointing at a temporary folder.

#include "../tests/host/HostFixture.h"
#include "../tests/host/HostileChunks.h"
#include "RepeatedRun.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdlib.h>

namespace
{
using namespace vornhost;

/** A configuration folder holding the given number of user presets. */
class PresetFolder
{
public:
    explicit PresetFolder (int numPresets)
    {
        char pattern[] = "/tmp/vornclamp-bench-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return;
        root = pattern;
        const auto folder = root + "/Vornwell/Vornclamp/Presets";
        std::filesystem::create_directories (folder);

        // Written an hour ago, as a user's presets are: files written in the
        // last seconds are read again on every restore until they settle.
        const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours (1);

        for (int i = 0; i < numPresets; ++i)
        {
            const auto path = folder + "/Preset " + std::to_string (i) + ".vclamp";
            {
                std::ofstream out (path);
                out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VornwellPreset plugin=\"Vornclamp\" name=\"Preset "
                    << i << "\" version=\"1\">\n  <PARAM id=\"input_1\" value=\"6.5\"/>\n  <PARAM id=\"ratio_1\" value=\"3.0\"/>\n"
                    << "</VornwellPreset>\n";
            }
            std::filesystem::last_write_time (path, anHourAgo);
        }
    }

    ~PresetFolder()
    {
        std::error_code ignored;
        if (! root.empty())
            std::filesystem::remove_all (root, ignored);
    }

    const std::string& path() const { return root; }

private:
    std::string root;
};

std::shared_ptr<Vst3Module> loadedModule()
{
    std::string error;
    auto module = sharedModule (error);
    if (module == nullptr)
        std::fprintf (stderr, "cannot load %s: %s\n", bundlePath().c_str(), error.c_str());
    return module;
}

/** An instance made with the given folder as its configuration home. */
std::unique_ptr<Vst3PluginHost> instanceIn (const PresetFolder& folder)
{
    auto module = loadedModule();
    if (module == nullptr)
        return {};
    setenv ("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    auto host = std::make_unique<Vst3PluginHost> (module);
    std::string error;
    if (! host->create (error))
        return {};
    host->setControllerValue (programId, 5.0 / 30.0);
    return host;
}

void restoreRepeatedly (benchmark::State& state, Vst3PluginHost& host, const Bytes& chunk)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (host.setComponentState (chunk));
}

void RestoreWithUserPresets (benchmark::State& state)
{
    static std::map<int64_t, std::unique_ptr<PresetFolder>> folders;
    auto& folder = folders[state.range (0)];
    if (folder == nullptr)
        folder = std::make_unique<PresetFolder> ((int) state.range (0));

    auto host = instanceIn (*folder);
    if (host == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }
    const auto chunk = host->componentState();
    host->setComponentState (chunk); // the first scan reads every file
    restoreRepeatedly (state, *host, chunk);
}

/** Restores of one kind of chunk, built from the instance's own state. */
template <typename Build>
void RestoreChunk (benchmark::State& state, Build build)
{
    static PresetFolder empty (0);
    auto host = instanceIn (empty);
    if (host == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }
    restoreRepeatedly (state, *host, build (host->componentState()));
}

BENCHMARK (RestoreWithUserPresets)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, Plain, [] (const Bytes& s) { return s; })->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, DeepTrailer, [] (const Bytes& s) { return withPrivateData (pluginPart (s), deeplyNestedTree (60000)); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, NestedArrays, [] (const Bytes& s) { return withPrivateData (pluginPart (s), deeplyNestedArrays (100000)); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, HugeCounts, [] (const Bytes& s) { return withPrivateData (pluginPart (s), hugePropertyCount()); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, ManyAttributes, [] (const Bytes& s) { return withRootAttributes (s, numberedAttributes (50000)); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, References, [] (const Bytes& s) { return withPresetName (s, repeated ("&amp;", 800000)); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, ReferencesAtTheBound, [] (const Bytes& s) { return withPresetName (s, repeated ("&amp;", 200) + std::string (800, 'n')); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreChunk, HugeName, [] (const Bytes& s) { return withPresetName (s, std::string (100 * 1024 * 1024, 'n')); })
    ->Unit (benchmark::kMillisecond);

// Each case's time (the median when repeated) against the plain restore.
class RestoreReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && real.count (name) == 0))
                real[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto plain = real.find ("RestoreChunk/Plain");
        const auto none = real.find ("RestoreWithUserPresets/0");
        const auto many = real.find ("RestoreWithUserPresets/10000");

        std::printf ("\nRestore cost (ms, ratio to the plain restore):\n");
        for (const auto& [name, ms] : real)
            std::printf ("  %-40s %9.3f  %7.2f\n", name.c_str(), ms, plain != real.end() ? ms / plain->second : 0.0);
        if (none != real.end() && many != real.end())
            std::printf ("\n10,000 user presets against none: %.2f times (%.3f ms against %.3f ms)\n",
                         many->second / none->second, many->second, none->second);
    }

private:
    std::map<std::string, double> real;
};
} // namespace

int main (int argc, char** argv)
{
    RestoreReporter reporter;
    runRepeated (argc, argv, 5, reporter);
    benchmark::Shutdown();
    return 0;
}
