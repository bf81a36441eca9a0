// What a restore costs through the VST3 interface: a saved state with no user
// presets and with 10,000 of them in the folder (dated in the past or ahead,
// after two of them traded names or one was rewritten within its time), a
// further instance made beside one that has listed the folder, and the chunks
// a damaged or hostile project can hold and a stream that never ends, each against the plain restore in
// one run, in real and in CPU time:
//   ./build/benchmarks/VornclampStateBenchmark
// Instances are made with XDG_CONFIG_HOME pointing at a temporary folder.

#include "../tests/host/HostFixture.h"
#include "../tests/host/HostileChunks.h"
#include "RepeatedRun.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using namespace vornhost;

/** A configuration folder holding the given number of user presets, all of
    one size, written the given time before now (ahead of it when negative). */
class PresetFolder
{
public:
    explicit PresetFolder (int numPresets, std::chrono::seconds age = std::chrono::hours (1))
    {
        char pattern[] = "/tmp/vornclamp-bench-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return;
        root = pattern;
        presets = root + "/Vornwell/Vornclamp/Presets";
        std::filesystem::create_directories (presets);

        const auto written = std::filesystem::file_time_type::clock::now() - age;

        for (int i = 0; i < numPresets; ++i)
        {
            const auto path = presetPath (i);
            std::ofstream (path) << document ("Preset " + std::to_string (i));
            std::filesystem::last_write_time (path, written);
        }

        // Whatever their modification times say, the files' status changes
        // are of now, and the list reads again a file it read within a short
        // margin of its last change: the folder is left to age past it, as a
        // user's presets have.
        if (numPresets > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    /** A preset file's text, padded to one size whatever its name. */
    static std::string document (const std::string& name)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VornwellPreset plugin=\"Vornclamp\" name=\"" + name
               + "\" version=\"1\">\n  <PARAM id=\"input_1\" value=\"6.5\"/>\n  <PARAM id=\"ratio_1\" value=\"3.0\"/>\n"
               + std::string (name.size() < 16 ? 16 - name.size() : 0, ' ') + "</VornwellPreset>\n";
    }

    std::string presetPath (int i) const { return presets + "/Preset " + std::to_string (i) + ".vclamp"; }

    ~PresetFolder()
    {
        std::error_code ignored;
        if (! root.empty())
            std::filesystem::remove_all (root, ignored);
    }

    const std::string& path() const { return root; }

private:
    std::string root, presets;
};

/** The folder made once for each kind of benchmark and number of presets. */
PresetFolder& folderFor (const std::string& kind, int numPresets, std::chrono::seconds age = std::chrono::hours (1))
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<PresetFolder>> folders;
    auto& folder = folders[{ kind, numPresets }];
    if (folder == nullptr)
        folder = std::make_unique<PresetFolder> (numPresets, age);
    return *folder;
}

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

/** Restores with an instance that has listed the folder once already. */
void restoreWarm (benchmark::State& state, PresetFolder& folder)
{
    auto host = instanceIn (folder);
    if (host == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }
    const auto chunk = host->componentState();
    host->setComponentState (chunk); // the first scan reads every file
    restoreRepeatedly (state, *host, chunk);
}

void RestoreWithUserPresets (benchmark::State& state)
{
    restoreWarm (state, folderFor ("past", (int) state.range (0)));
}

// The files' times lie a day ahead of the clock, as after a clock was put back.
void RestoreWithPresetsDatedAhead (benchmark::State& state)
{
    restoreWarm (state, folderFor ("ahead", (int) state.range (0), -std::chrono::hours (24)));
}

/** Restores, each after change (untimed) altered the folder. */
template <typename Change>
void restoreAfterChanges (benchmark::State& state, PresetFolder& folder, Change change)
{
    auto host = instanceIn (folder);
    if (host == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }
    const auto chunk = host->componentState();
    host->setComponentState (chunk);

    for (auto _ : state)
    {
        state.PauseTiming();
        change();
        state.ResumeTiming();
        benchmark::DoNotOptimize (host->setComponentState (chunk));
    }
}

// Two presets of one size and one time trade their file names.
void RestoreAfterRenameSwap (benchmark::State& state)
{
    auto& folder = folderFor ("swap", (int) state.range (0));
    const auto one = folder.presetPath (1), two = folder.presetPath (2), aside = one + ".aside";
    restoreAfterChanges (state, folder, [&] {
        std::rename (one.c_str(), aside.c_str());
        std::rename (two.c_str(), one.c_str());
        std::rename (aside.c_str(), two.c_str());
    });
}

// One preset is rewritten in place under another name of the same size, its
// modification time set back to the nanosecond it had.
void RestoreAfterSameSecondRewrite (benchmark::State& state)
{
    auto& folder = folderFor ("rewrite", (int) state.range (0));
    const auto path = folder.presetPath (1);
    struct stat st {};
    ::stat (path.c_str(), &st);
    const timespec times[2] = { st.st_mtim, st.st_mtim };
    int version = 0;
    restoreAfterChanges (state, folder, [&] {
        std::ofstream (path, std::ios::trunc) << PresetFolder::document ("Rewritten " + std::to_string (++version % 2));
        ::utimensat (AT_FDCWD, path.c_str(), times, 0);
    });
}

// Another instance made (and, untimed, released) beside one that has listed
// the folder: what it costs to make, its first listing included.
void MakeAnotherInstance (benchmark::State& state)
{
    auto& folder = folderFor ("past", (int) state.range (0));
    auto first = instanceIn (folder);
    auto module = loadedModule();
    if (first == nullptr || module == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }

    for (auto _ : state)
    {
        Vst3PluginHost another (module);
        std::string error;
        if (! another.create (error))
        {
            state.SkipWithError ("no instance");
            return;
        }
        state.PauseTiming();
        another.destroy();
        state.ResumeTiming();
    }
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

/** A state stream that tells no size and never ends: the state, then spaces. */
class EndlessStream : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::IBStream>>
{
public:
    explicit EndlessStream (Bytes start) : data (std::move (start)) {}

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        for (Steinberg::int32 i = 0; i < numBytes; ++i)
            static_cast<char*> (buffer)[i] = position + i < (Steinberg::int64) data.size() ? data[(size_t) (position + i)] : ' ';
        position += std::max (numBytes, 0);
        if (numBytesRead != nullptr)
            *numBytesRead = std::max (numBytes, 0);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32, Steinberg::int64* result) override
    {
        position = pos;
        if (result != nullptr)
            *result = pos;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultTrue;
    }

private:
    Bytes data;
    Steinberg::int64 position = 0;
};

// A host stream that never ends is refused once it holds more than any state
// could: it costs about what a plain restore does.
void RestoreEndlessStream (benchmark::State& state)
{
    static PresetFolder empty (0);
    auto host = instanceIn (empty);
    if (host == nullptr)
    {
        state.SkipWithError ("no instance");
        return;
    }
    const auto start = host->componentState();

    for (auto _ : state)
    {
        auto stream = owned (new EndlessStream (start));
        benchmark::DoNotOptimize (host->getComponent()->setState (stream));
    }
}

BENCHMARK (RestoreWithUserPresets)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (RestoreWithPresetsDatedAhead)->Arg (10000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (RestoreAfterRenameSwap)->Arg (10000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (RestoreAfterSameSecondRewrite)->Arg (10000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (MakeAnotherInstance)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, Plain, [] (const Bytes& s) { return s; })->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, DeepTrailer, [] (const Bytes& s) { return withPrivateData (pluginPart (s), deeplyNestedTree (60000)); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, NestedArrays, [] (const Bytes& s) { return withPrivateData (pluginPart (s), deeplyNestedArrays (100000)); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, HugeCounts, [] (const Bytes& s) { return withPrivateData (pluginPart (s), hugePropertyCount()); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, ManyAttributes, [] (const Bytes& s) { return withRootAttributes (s, numberedAttributes (50000)); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, References, [] (const Bytes& s) { return withPresetName (s, repeated ("&amp;", 800000)); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, ReferencesAtTheBound, [] (const Bytes& s) { return withPresetName (s, repeated ("&amp;", 200) + std::string (800, 'n')); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (RestoreEndlessStream)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (RestoreChunk, HugeName, [] (const Bytes& s) { return withPresetName (s, std::string (100 * 1024 * 1024, 'n')); })
    ->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

// Each case's real and CPU time (the medians when repeated) against those of
// the plain restore. A plain restore's real time is mostly the framework's
// message thread waking; its CPU time is the work.
class RestoreReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            auto name = run.run_name.str();
            if (const auto suffix = name.rfind ("/process_time"); suffix != std::string::npos)
                name.erase (suffix);
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && times.count (name) == 0))
                times[name] = { run.GetAdjustedRealTime(), run.GetAdjustedCPUTime() };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto plain = times.find ("RestoreChunk/Plain");
        const auto ratio = [&] (double ms, double base) { return plain != times.end() && base > 0 ? ms / base : 0.0; };

        std::printf ("\nRestore cost (ms, and ratio to the plain restore):\n");
        std::printf ("  %-40s %9s %9s %8s %8s\n", "", "real", "CPU", "real x", "CPU x");
        for (const auto& [name, t] : times)
            std::printf ("  %-40s %9.3f %9.3f %8.2f %8.2f\n", name.c_str(), t.real, t.cpu,
                         ratio (t.real, plain != times.end() ? plain->second.real : 0),
                         ratio (t.cpu, plain != times.end() ? plain->second.cpu : 0));

        const auto against = [&] (const char* what, const char* many, const char* none) {
            const auto m = times.find (many), n = times.find (none);
            if (m != times.end() && n != times.end())
                std::printf ("%s: %.2f times in real time, %.2f in CPU time (%.3f / %.3f ms against %.3f / %.3f ms)\n", what,
                             m->second.real / n->second.real, m->second.cpu / n->second.cpu,
                             m->second.real, m->second.cpu, n->second.real, n->second.cpu);
        };
        std::printf ("\n");
        against ("Restore, 10,000 user presets against none", "RestoreWithUserPresets/10000", "RestoreWithUserPresets/0");
        against ("Another instance, 10,000 user presets against none", "MakeAnotherInstance/10000", "MakeAnotherInstance/0");
    }

private:
    struct Times
    {
        double real = 0, cpu = 0;
    };
    std::map<std::string, Times> times;
};
} // namespace

int main (int argc, char** argv)
{
    RestoreReporter reporter;
    runRepeated (argc, argv, 5, reporter);
    benchmark::Shutdown();
    return 0;
}
