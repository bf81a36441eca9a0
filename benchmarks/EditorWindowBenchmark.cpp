// What the editor costs in a real window, through the VST3 interfaces of the
// built bundle: the time from createView to the first painted frame at the
// window scales 0.5 and 1.0, and the CPU the whole host process spends per
// second of real time while audio runs, with the editor closed and open.
// Run under an X server: xvfb-run -a -s "-screen 0 3000x1200x24" \
//     ./build/benchmarks/VornclampEditorWindowBenchmark

#include "EditorWindow.h"
#include "Vst3Host.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vornhost;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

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

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** CPU share of one core over the given time; the run loop is pumped when a
    window is open, the thread sleeps otherwise, as a workstation's GUI
    thread would. */
double cpuShare (HostRunLoop& loop, bool editorOpen, int milliseconds)
{
    const auto cpuBefore = processCpuSeconds();
    const auto start = Clock::now();

    if (editorOpen)
        loop.pumpFor (milliseconds);
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));

    const double wall = std::chrono::duration<double> (Clock::now() - start).count();
    return (processCpuSeconds() - cpuBefore) / wall;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string bundle = argc > 1 ? argv[1] : VORNCLAMP_VST3_BUNDLE;
    if (! EditorWindow::prepareXServer())
        return std::fprintf (stderr, "no X display\n"), 1;

    std::string error;
    auto module = Vst3Module::load (bundle, error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }

    Vst3PluginHost host (module);

    if (! host.create (error) || ! host.startProcessing (sampleRate, blockSize))
    {
        std::fprintf (stderr, "cannot start the plug-in: %s\n", error.c_str());
        return 1;
    }

    auto loop = Steinberg::owned (new HostRunLoop());
    constexpr int runs = 7;

    // createView to first paint, at each scale (the editor reopens at the
    // scale it was left at).
    for (const int targetWidth : { 1400, 2800 })
    {
        {
            EditorWindow window (host, *loop);
            if (! window.open (error) || ! window.waitForPaint (10000))
                return std::fprintf (stderr, "the editor did not open: %s\n", error.c_str()), 1;
            window.resizeTo (targetWidth, targetWidth * 590 / 2800);
            loop->pumpFor (100);
        }

        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            EditorWindow window (host, *loop);
            const auto start = Clock::now();
            if (! window.open (error) || ! window.waitForPaint (10000))
                return std::fprintf (stderr, "the editor did not paint: %s\n", error.c_str()), 1;
            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            loop->pumpFor (50);
        }

        std::printf ("createView to first paint, scale %.1f: median %.1f ms (min %.1f, max %.1f, %d runs)\n",
                     targetWidth / 2800.0, median (times), *std::min_element (times.begin(), times.end()),
                     *std::max_element (times.begin(), times.end()), runs);
    }

    // Back to the default scale for the CPU figures.
    {
        EditorWindow window (host, *loop);
        window.open (error);
        window.waitForPaint (10000);
        window.resizeTo (1400, 295);
        loop->pumpFor (100);
    }

    // Each figure is the median of several measurements, closed first, then
    // with one window kept open (after it has painted and settled).
    constexpr int measureMs = 1500;
    constexpr int cpuRuns = 5;

    for (const bool compressing : { false, true })
    {
        AudioThread audio (host, compressing);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        std::vector<double> closed, open;

        for (int i = 0; i < cpuRuns; ++i)
            closed.push_back (cpuShare (*loop, false, measureMs));

        EditorWindow window (host, *loop);
        window.open (error);
        window.waitForPaint (10000);
        loop->pumpFor (500);

        for (int i = 0; i < cpuRuns; ++i)
            open.push_back (cpuShare (*loop, true, measureMs));

        window.close();

        std::printf ("CPU, %s: editor closed %.2f%% of a core, open %.2f%%, difference %.2f%% (medians of %d x %d ms)\n",
                     compressing ? "compressing signal" : "silence", median (closed) * 100.0, median (open) * 100.0,
                     (median (open) - median (closed)) * 100.0, cpuRuns, measureMs);
    }

    host.stopProcessing();
    return 0;
}
