// What the editor costs in a real window, through the VST3 interfaces of the
// built bundle: the time from createView to the first painted frame at the
// window scales 0.35, 0.5 and 1.0, and the CPU the whole host process spends per
// second of real time while audio runs, with the editor closed and open, on
// silence and on a signal that keeps every lamp moving. The run ends with
// what the open editor adds to the closed one.
// Run under an X server: xvfb-run -a -s "-screen 0 3000x1200x24" \
//     ./build/benchmarks/VornclampEditorWindowBenchmark

#include "EditorWindow.h"
#include "Vst3Host.h"

#include "RepeatedRun.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vornhost;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int measureMs = 750;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6
         + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

/** Real-time block processing on a thread of its own: silence, or a loud
    tone in bursts that keeps the compressor working. */
class AudioThread
{
public:
    AudioThread (Vst3PluginHost& h, bool compressingIn) : host (h), compressing (compressingIn)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        auto next = Clock::now();
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        long long position = 0;

        while (! stop)
        {
            for (Steinberg::int32 ch = 0; ch < host.channelCount (Steinberg::Vst::kInput, 0); ++ch)
            {
                if (auto* x = host.channel (Steinberg::Vst::kInput, 0, ch))
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const double t = (double) (position + i) / sampleRate;
                        const double burst = std::fmod (t, 0.5) < 0.12 ? 0.9 : 0.1; // a beat every 500 ms
                        x[i] = compressing ? (float) (burst * std::sin (2.0 * M_PI * 110.0 * t)) : 0.0f;
                    }
                }
            }

            host.process (blockSize);
            position += blockSize;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    Vst3PluginHost& host;
    const bool compressing;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The loaded module, one processing instance and the host's run loop,
    shared by every benchmark of the run. */
struct Session
{
    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<Vst3PluginHost> host;
    Steinberg::IPtr<HostRunLoop> loop;
    std::string error;

    static Session& get()
    {
        if (instance() == nullptr)
            instance().reset (new Session());
        return *instance();
    }

    /** Stops processing and unloads the module, before the process ends. */
    static void end() { instance().reset(); }

    bool ready() const { return host != nullptr; }

    ~Session()
    {
        if (host != nullptr)
            host->stopProcessing();
    }

private:
    static std::unique_ptr<Session>& instance()
    {
        static std::unique_ptr<Session> session;
        return session;
    }

    Session()
    {
        if (! EditorWindow::prepareXServer())
        {
            error = "no X display";
            return;
        }

        module = Vst3Module::load (VORNCLAMP_VST3_BUNDLE, error);
        if (module == nullptr)
            return;

        auto h = std::make_unique<Vst3PluginHost> (module);
        if (! h->create (error) || ! h->startProcessing (sampleRate, blockSize))
            return;

        host = std::move (h);
        loop = Steinberg::owned (new HostRunLoop());
    }
};

/** Opens the editor once and leaves it at the given width, so that the next
    one opens at that scale. */
bool leaveEditorAtWidth (Session& s, int width)
{
    EditorWindow window (*s.host, *s.loop);

    if (! window.open (s.error) || ! window.waitForPaint (10000))
        return false;

    window.resizeTo (width, width * 590 / 2800);
    s.loop->pumpFor (100);
    return true;
}

/** createView to the first painted frame, at the window width given. */
void FirstPaint (benchmark::State& state)
{
    auto& s = Session::get();

    if (! s.ready() || ! leaveEditorAtWidth (s, (int) state.range (0)))
        return state.SkipWithError (("the editor did not open: " + s.error).c_str());

    for (auto _ : state)
    {
        EditorWindow window (*s.host, *s.loop);
        const auto start = Clock::now();

        if (! window.open (s.error) || ! window.waitForPaint (10000))
            return state.SkipWithError (("the editor did not paint: " + s.error).c_str());

        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        window.close();
        s.loop->pumpFor (50);
    }
}

/** The share of a core the whole process spends while audio runs on its own
    thread and the host's run loop is pumped, as a workstation's GUI thread
    does; with the editor open or closed, on silence or a compressing signal. */
void HostCpu (benchmark::State& state)
{
    const bool editorOpen = state.range (0) != 0, compressing = state.range (1) != 0;
    auto& s = Session::get();

    if (! s.ready() || ! leaveEditorAtWidth (s, 1400))
        return state.SkipWithError (("the editor did not open: " + s.error).c_str());

    AudioThread audio (*s.host, compressing);
    std::unique_ptr<EditorWindow> window;

    if (editorOpen)
    {
        window = std::make_unique<EditorWindow> (*s.host, *s.loop);
        if (! window->open (s.error) || ! window->waitForPaint (10000))
            return state.SkipWithError (("the editor did not open: " + s.error).c_str());
    }

    s.loop->pumpFor (1000); // settled: painted, lamps running, the first wake-ups past

    double cpu = 0.0, wall = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = processCpuSeconds();
        const auto start = Clock::now();
        s.loop->pumpFor (measureMs);
        const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        cpu += processCpuSeconds() - cpuBefore;
        wall += elapsed;
        state.SetIterationTime (elapsed);
    }

    state.counters["core_pct"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

BENCHMARK (FirstPaint)->ArgName ("width")->Arg (980)->Arg (1400)->Arg (2800)
    ->UseManualTime()->Iterations (7)->Unit (benchmark::kMillisecond);
BENCHMARK (HostCpu)->ArgNames ({ "editor", "compressing" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })
    ->UseManualTime()->Iterations (2)->Unit (benchmark::kMillisecond);

/** Prints, at the end of the run, what the open editor adds to the closed
    one (medians when repeated) against the goals. */
class EditorCostReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto name = run.run_name.function_name + "/" + run.run_name.args;

            if (median || (run.run_type == Run::RT_Iteration && share.count (name) == 0))
                if (auto c = run.counters.find ("core_pct"); c != run.counters.end())
                    share[name] = c->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nWhat the open editor adds to the closed one, in %% of a core:\n");

        const struct { const char* label; const char* closed; const char* open; double goal; } rows[] = {
            { "idle, silence", "HostCpu/editor:0/compressing:0", "HostCpu/editor:1/compressing:0", 1.0 },
            { "every lamp moving", "HostCpu/editor:0/compressing:1", "HostCpu/editor:1/compressing:1", 5.0 },
        };

        for (const auto& row : rows)
        {
            if (share.count (row.closed) == 0 || share.count (row.open) == 0)
                continue;

            const double added = share[row.open] - share[row.closed];
            std::printf ("  %-18s closed %5.2f  open %5.2f  added %5.2f   goal under %.0f  %s\n", row.label,
                         share[row.closed], share[row.open], added, row.goal, added < row.goal ? "met" : "NOT met");
        }
    }

private:
    std::map<std::string, double> share;
};
} // namespace

int main (int argc, char** argv)
{
    EditorCostReporter reporter;
    runRepeated (argc, argv, 5, reporter);
    Session::end();
    benchmark::Shutdown();
    return 0;
}
