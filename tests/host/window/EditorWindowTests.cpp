// The plug-in's editor in a real X11 window, as a workstation shows it: the
// view is created through the controller, embedded into a window of the
// host's own, served by the host's run loop, driven by real pointer events
// and resized through the view's size negotiation, while an audio thread
// keeps processing through the component.

#include "EditorWindow.h"
#include "HostFixture.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <stdlib.h>

namespace vornhost
{
namespace
{

constexpr int designWidth = 2800;
constexpr int designHeight = 590;
constexpr int paintTimeoutMs = 8000;

// Before any test loads the module.
const bool xServerPrepared = EditorWindow::prepareXServer();

/** A configuration folder of this run's own, so that saved user presets
    land there and never in the real one; removed when the program ends. */
struct PrivateConfigHome
{
    PrivateConfigHome()
    {
        char pattern[] = "/tmp/vornclamp-window-XXXXXX";
        if (mkdtemp (pattern) != nullptr)
        {
            path = pattern;
            setenv ("XDG_CONFIG_HOME", pattern, 1);
        }
    }

    ~PrivateConfigHome()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    std::filesystem::path presetFolder() const { return path / "Vornwell" / "Vornclamp" / "Presets"; }

    std::filesystem::path path;
};

const PrivateConfigHome configHome;

std::string artefactPath (const std::string& name)
{
    std::filesystem::create_directories (VORNCLAMP_ARTEFACT_DIR);
    return std::string (VORNCLAMP_ARTEFACT_DIR) + "/" + name + ".png";
}

int width (const Steinberg::ViewRect& r) { return r.right - r.left; }
int height (const Steinberg::ViewRect& r) { return r.bottom - r.top; }

/** Runs xdotool with the given arguments against the window's display. */
bool xdotool (const std::string& arguments)
{
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system (command.c_str()) == 0;
}

/** How many pixels differ between two grabs of the same size. */
int changedPixels (const WindowPixels& a, const WindowPixels& b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;

    int changed = 0;

    for (size_t i = 0; i < a.rgb.size(); ++i)
        changed += a.rgb[i] != b.rgb[i] ? 1 : 0;

    return changed;
}

/** The input signal: a sample for a channel at a position. */
using Signal = std::function<float (int32 bus, int32 channel, long long position)>;

/** A drum loop at 120 beats a minute: kick on one and three, snare on two
    and four, a closed hat on every eighth, the same in both channels. */
Signal drumLoopSource (double sampleRate)
{
    return [sampleRate] (int32, int32, long long position)
    {
        const double twoPi = 2.0 * 3.14159265358979323846;
        const long long eighth = (long long) (sampleRate * 0.25);
        const long long step = (position / eighth) % 8;
        const double t = (double) (position % eighth) / sampleRate; // time since this eighth began

        // Noise from the position alone, so every run hears the same loop.
        auto noise = [] (long long n)
        {
            auto x = (uint32_t) (n * 2654435761u) ^ 0x9e3779b9u;
            x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12;
            return (double) (x & 0xffff) / 32768.0 - 1.0;
        };

        double out = 0.25 * (noise (position) - noise (position - 1)) * std::exp (-t / 0.025); // hat

        if (step == 0 || step == 4) // kick: a falling sine
        {
            const double phase = twoPi * (50.0 * t + 60.0 * 0.04 * (1.0 - std::exp (-t / 0.04)));
            out += 0.9 * std::sin (phase) * std::exp (-t / 0.22);
        }
        else if (step == 2 || step == 6) // snare: a tone under a burst of noise
        {
            out += (0.5 * noise (position * 7 + 3) + 0.3 * std::sin (twoPi * 190.0 * t)) * std::exp (-t / 0.1);
        }

        return (float) out;
    };
}

/** Processes blocks on a thread of its own, in real time, while it lives. */
class AudioThread
{
public:
    AudioThread (Vst3PluginHost& hostIn, int blockSizeIn, double sampleRateIn, Signal signalIn)
        : host (hostIn), blockSize (blockSizeIn), sampleRate (sampleRateIn), source (std::move (signalIn))
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    int blocks() const { return processed.load(); }
    int failures() const { return failed.load(); }

private:
    void run()
    {
        const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        long long position = 0;

        while (! stop)
        {
            for (int32 ch = 0; ch < host.channelCount (Vst::kInput, 0); ++ch)
                if (auto* samples = host.channel (Vst::kInput, 0, ch))
                    for (int i = 0; i < blockSize; ++i)
                        samples[i] = source (0, ch, position + i);

            if (host.process (blockSize) == Steinberg::kResultTrue)
                ++processed;
            else
                ++failed;

            position += blockSize;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    Vst3PluginHost& host;
    const int blockSize;
    const double sampleRate;
    const Signal source;
    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 }, failed { 0 };
    std::thread thread;
};

class EditorWindowTest : public PluginInstanceTest
{
protected:
    void SetUp() override
    {
        if (! xServerPrepared)
            GTEST_SKIP() << "no X display: run under xvfb-run";

        PluginInstanceTest::SetUp();
        ASSERT_TRUE (host->startProcessing (48000.0, 256));
        audio = std::make_unique<AudioThread> (*host, 256, 48000.0, signal);
        window = std::make_unique<EditorWindow> (*host, *runLoop);
    }

    void TearDown() override
    {
        window.reset();

        if (audio != nullptr)
        {
            const int blocksBefore = audio->blocks();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            EXPECT_GT (audio->blocks(), blocksBefore) << "the audio thread stalled";
            EXPECT_EQ (audio->failures(), 0);
            audio.reset();
        }

        if (host != nullptr)
            host->stopProcessing();

        PluginInstanceTest::TearDown();
    }

    void openAndPaint (const std::string& screenshotName, int x = 0, int y = 0)
    {
        std::string error;
        ASSERT_TRUE (window->open (error, x, y)) << error;
        ASSERT_TRUE (window->waitForPaint (paintTimeoutMs))
            << "painted " << window->paintedFraction() << " of the window";
        EXPECT_TRUE (window->screenshot (artefactPath (screenshotName)));
    }

    /** Pumps until the view has asked for a new size more often than before. */
    bool waitForResizeRequest (int before, int timeoutMs = 3000)
    {
        return runLoop->pumpUntil ([&] { return window->resizeRequestCount() > before; }, timeoutMs);
    }

    Steinberg::IPtr<HostRunLoop> runLoop = Steinberg::owned (new HostRunLoop());
    Signal signal = sineSource (220.0, 0.5, 48000.0); // what the audio thread plays; set before SetUp
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<EditorWindow> window;
};

//==============================================================================
TEST_F (EditorWindowTest, OpensAtTheDefaultScalePaintsClosesAndReopens)
{
    // A fresh instance has no stored scale: the window opens at half size.
    openAndPaint ("editor-default-scale");
    EXPECT_EQ (width (window->viewSize()), 1400);
    EXPECT_EQ (height (window->viewSize()), 295);
    EXPECT_EQ (width (window->windowSize()), 1400);
    EXPECT_EQ (height (window->windowSize()), 295);
    EXPECT_GT (runLoop->handlerCount(), 0) << "the view registered nothing with the host's run loop";

    window->close();
    EXPECT_EQ (runLoop->handlerCount(), 0) << "the removed view left handlers on the run loop";
    EXPECT_EQ (runLoop->timerCount(), 0);

    openAndPaint ("editor-reopened");
    EXPECT_EQ (width (window->windowSize()), 1400);
    EXPECT_EQ (height (window->windowSize()), 295);
    // Opening the editor must not move any parameter.
    EXPECT_TRUE (host->handler().edits().empty());
}

TEST_F (EditorWindowTest, HostResizeKeepsTheAspectAndReopensAtTheSavedScale)
{
    openAndPaint ("editor-before-host-resize");

    // The view bends the wish to its fixed aspect; the window takes what it allows.
    const auto applied = window->resizeTo (1750, 1000);
    ASSERT_GT (width (applied), 0) << "the view refused every size";
    EXPECT_NEAR ((double) width (applied) / height (applied), (double) designWidth / designHeight, 0.02);
    EXPECT_LE (width (applied), designWidth);
    runLoop->pumpFor (100);
    EXPECT_EQ (width (window->windowSize()), width (applied));
    EXPECT_EQ (height (window->windowSize()), height (applied));
    ASSERT_TRUE (window->waitForPaint (paintTimeoutMs));
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-after-host-resize")));

    // Sizes beyond the limits are brought back inside them.
    const auto tooSmall = window->resizeTo (100, 20);
    EXPECT_GE (width (tooSmall), 980);
    const auto tooLarge = window->resizeTo (6000, 2000);
    EXPECT_EQ (width (tooLarge), designWidth);
    EXPECT_EQ (height (tooLarge), designHeight);
    ASSERT_TRUE (window->waitForPaint (paintTimeoutMs));
    const auto full = window->grab();
    EXPECT_EQ (full.width, designWidth) << "the screen must hold the editor at full size";
    EXPECT_TRUE (writePng (artefactPath ("editor-full-size"), full));

    const auto last = window->resizeTo (width (applied), height (applied));
    runLoop->pumpFor (50);
    window->close();

    // The scale is kept with the instance's state: the editor comes back at it.
    openAndPaint ("editor-reopened-at-saved-scale");
    EXPECT_NEAR (width (window->windowSize()), width (last), 1);
    EXPECT_NEAR (height (window->windowSize()), height (last), 1);
}

TEST_F (EditorWindowTest, DraggingTheCornerAsksTheHostForANewSize)
{
    openAndPaint ("editor-before-corner-drag");
    const auto before = window->windowSize();
    const int requestsBefore = window->resizeRequestCount();
    const std::string id = std::to_string (window->windowId());

    // The framework's resize corner sits in the bottom right of the editor.
    std::ostringstream drag;
    drag << "mousemove --window " << id << " " << width (before) - 5 << " " << height (before) - 5
         << " mousedown 1"
         << " mousemove --window " << id << " " << width (before) + 150 << " " << height (before) + 60
         << " mousemove --window " << id << " " << width (before) + 300 << " " << height (before) + 120
         << " mouseup 1";
    ASSERT_TRUE (xdotool (drag.str()));

    ASSERT_TRUE (waitForResizeRequest (requestsBefore)) << "the view never asked for a new size";
    runLoop->pumpFor (200);
    const auto after = window->windowSize();
    EXPECT_GT (width (after), width (before));
    EXPECT_NEAR ((double) width (after) / height (after), (double) designWidth / designHeight, 0.02);
    EXPECT_EQ (width (window->viewSize()), width (after));
    ASSERT_TRUE (window->waitForPaint (paintTimeoutMs));
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-after-corner-drag")));
    EXPECT_TRUE (host->handler().edits().empty()) << "resizing moved a parameter";
}

TEST_F (EditorWindowTest, TwoInstancesOpenAtOnce)
{
    openAndPaint ("editor-first-instance", 0, 0);

    Vst3PluginHost second (module);
    std::string error;
    ASSERT_TRUE (second.create (error)) << error;
    {
        EditorWindow secondWindow (second, *runLoop);
        ASSERT_TRUE (secondWindow.open (error, 0, 400)) << error;
        ASSERT_TRUE (secondWindow.waitForPaint (paintTimeoutMs));
        EXPECT_TRUE (secondWindow.screenshot (artefactPath ("editor-second-instance")));
        EXPECT_EQ (width (secondWindow.windowSize()), 1400);

        // Both keep painting: the first window still shows its editor.
        runLoop->pumpFor (100);
        EXPECT_GE (window->paintedFraction(), 0.5);
        secondWindow.close();
    }

    // The first editor goes on working once the second is gone.
    const auto applied = window->resizeTo (1750, 369);
    ASSERT_GT (width (applied), 0);
    ASSERT_TRUE (window->waitForPaint (paintTimeoutMs));
    EXPECT_EQ (width (window->windowSize()), width (applied));
}

//==============================================================================
// The unit panels: control centres in the faceplate's design pixels, top unit;
// the bottom unit lies 262 lower and the faceplate 70 below the preset bar.
struct PanelAction
{
    const char* title;     // parameter title without the unit's " L" / " R"
    int x, y;              // centre of the control
    int dragUp;            // design pixels to drag upwards; 0 = a click
    enum Effect { stepOn, toggle, raise } effect; // what the action does to the value it finds
};

class UnitPanelTest : public EditorWindowTest
{
protected:
    struct Point { int x, y; };

    Point windowPoint (int designX, int designY, int unit) const
    {
        const double s = (double) width (window->windowSize()) / designWidth;
        return { (int) (designX * s), (int) ((70 + designY + 262 * unit) * s) };
    }

    /** Sends the action as real pointer events, pumps until the host has
        seen a whole gesture, and checks its begin, perform and end edits. */
    void perform (const PanelAction& action, int unit)
    {
        const std::string title = std::string (action.title) + (unit == 0 ? " L" : " R");
        const auto parameter = parameterTitled (title);
        ASSERT_NE (parameter.id, Vst::kNoParamId) << title;
        const auto before = host->controllerValue (parameter.id);
        host->handler().clear();

        const auto at = windowPoint (action.x, action.y, unit);
        const std::string id = std::to_string (window->windowId());
        std::ostringstream events;
        events << "mousemove --window " << id << " " << at.x << " " << at.y;

        if (action.dragUp == 0)
        {
            events << " click 1";
        }
        else
        {
            const auto to = windowPoint (action.x, action.y - action.dragUp, unit);
            events << " mousedown 1";
            for (int step = 1; step <= 4; ++step)
                events << " mousemove --window " << id << " " << at.x << " " << at.y + (to.y - at.y) * step / 4;
            events << " mouseup 1";
        }

        ASSERT_TRUE (xdotool (events.str()));

        using Edit = RecordingComponentHandler::Edit;
        const bool gestureEnded = runLoop->pumpUntil ([&] {
            for (auto& e : host->handler().edits())
                if (e.kind == Edit::end && e.id == parameter.id)
                    return true;
            return false;
        }, 3000);
        ASSERT_TRUE (gestureEnded) << title << ": the host saw no finished gesture";

        std::vector<Edit> mine;
        for (auto& e : host->handler().edits())
            if (e.id == parameter.id)
                mine.push_back (e);

        ASSERT_GE (mine.size(), 3u) << title;
        EXPECT_EQ (mine.front().kind, Edit::begin) << title;
        EXPECT_EQ (mine.back().kind, Edit::end) << title;
        const auto performed = std::find_if (mine.rbegin(), mine.rend(), [] (const Edit& e) { return e.kind == Edit::perform; });
        ASSERT_NE (performed, mine.rend()) << title << ": no performEdit";

        // The value found may already have moved: with the stereo link on,
        // the bottom unit follows what was done to the top one.
        if (action.effect == PanelAction::stepOn)
            EXPECT_NEAR (performed->value, std::fmod (before + 1.0 / 7.0, 1.0 + 1e-9), 1e-6) << title;
        else if (action.effect == PanelAction::toggle)
            EXPECT_NEAR (performed->value, before > 0.5 ? 0.0 : 1.0, 1e-6) << title;
        else
            EXPECT_GT (performed->value, before + 0.01) << title << ": the drag did not raise the value";

        EXPECT_NEAR (host->controllerValue (parameter.id), performed->value, 1e-6) << title;
        EXPECT_TRUE (window->screenshot (artefactPath ("editor-" + std::string (action.title) + "-" + std::to_string (unit + 1))));
    }
};

TEST_F (UnitPanelTest, PointerEventsOnBothUnitsEditTheirParameters)
{
    openAndPaint ("editor-before-clicks");

    const PanelAction actions[] = {
        { "Ratio", 1094 + 41, 159 + 23, 0, PanelAction::stepOn },
        { "Input", 1648, 141, 60, PanelAction::raise },
        { "Bypass", 611 + 29, 97 + 15, 0, PanelAction::toggle },
        { "Power", 2549 + 46, 71 + 64, 0, PanelAction::toggle },
        { "British Mode", 379 + 41, 177 + 23, 0, PanelAction::toggle },
    };

    for (int unit = 0; unit < 2; ++unit)
        for (auto& action : actions)
            perform (action, unit);
}

//==============================================================================
/** Bright pixels in a rectangle: lit lamps, against the dark panel. */
int brightPixels (const WindowPixels& pixels, int left, int top, int w, int h)
{
    int bright = 0;

    for (int y = std::max (top, 0); y < std::min (top + h, pixels.height); ++y)
        for (int x = std::max (left, 0); x < std::min (left + w, pixels.width); ++x)
        {
            const auto p = pixels.at (x, y);
            bright += std::max ({ (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff }) > 0xd0 ? 1 : 0;
        }

    return bright;
}

class DrumLoopTest : public EditorWindowTest
{
protected:
    DrumLoopTest() { signal = drumLoopSource (48000.0); }
};

TEST_F (DrumLoopTest, TheMeterFollowsTheBeatAtHalfScale)
{
    openAndPaint ("editor-drum-loop-start");
    ASSERT_EQ (width (window->windowSize()), designWidth / 2);
    const double s = 0.5;

    // The top unit's gain-reduction lamps, from 26 dB (left) to 1 dB.
    const int meterLeft = (int) (490 * s), meterTop = (int) ((70 + 52 - 8) * s);
    const int meterWidth = (int) (560 * s), meterHeight = (int) (16 * s);

    // Watch two bars; keep the grab with the most lamps lit for the picture.
    WindowPixels loudest;
    int most = -1, least = 1 << 30;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (4000);

    while (std::chrono::steady_clock::now() < end)
    {
        runLoop->pumpFor (40);
        auto pixels = window->grab();
        const int lit = brightPixels (pixels, meterLeft, meterTop, meterWidth, meterHeight);
        least = std::min (least, lit);

        if (lit > most)
        {
            most = lit;
            loudest = std::move (pixels);
        }
    }

    EXPECT_GT (most, 0) << "no gain-reduction lamp lit while the loop played";
    EXPECT_GT (most, least + 20) << "the meter did not move with the beat";
    EXPECT_TRUE (writePng (artefactPath ("editor-drum-loop"), loudest));
}

/** The mapped windows directly below the root that are not in the list. */
std::vector<EditorWindow::TopLevel> newMappedTopLevels (const std::vector<EditorWindow::TopLevel>& known)
{
    std::vector<EditorWindow::TopLevel> added;

    for (auto& w : EditorWindow::topLevelWindows())
        if (w.mapped && std::none_of (known.begin(), known.end(), [&] (auto& k) { return k.id == w.id; }))
            added.push_back (w);

    return added;
}

/** How many pixels of a rectangle differ between two grabs of the same size. */
int changedPixelsIn (const WindowPixels& a, const WindowPixels& b, int left, int top, int w, int h)
{
    if (a.width != b.width || a.height != b.height)
        return w * h;

    int changed = 0;

    for (int y = std::max (top, 0); y < std::min (top + h, a.height); ++y)
        for (int x = std::max (left, 0); x < std::min (left + w, a.width); ++x)
            changed += a.at (x, y) != b.at (x, y) ? 1 : 0;

    return changed;
}

TEST_F (EditorWindowTest, ClosingWhileATooltipShowsLeavesNothingBehind)
{
    const auto topLevelsBeforeOpen = EditorWindow::topLevelWindows();
    openAndPaint ("editor-before-tooltip");
    const double s = (double) width (window->windowSize()) / designWidth;

    // Rest the pointer on the top unit's British Mode key. The tooltip shows
    // 700 ms later as a box of text just below and right of the pointer; the
    // strip it covers holds no lamp (the ratio lamps end above it, the
    // bottom unit's meter starts far below), so nothing else changes there.
    const int x = (int) ((379 + 41) * s), y = (int) ((70 + 177 + 23) * s);
    const int stripLeft = x + 24, stripTop = y + 8, stripWidth = (int) (400 * s), stripHeight = (int) (24 * s);
    const int stripArea = stripWidth * stripHeight;
    ASSERT_TRUE (xdotool ("mousemove --window " + std::to_string (window->windowId()) + " "
                          + std::to_string (x) + " " + std::to_string (y)));

    // Well before the tooltip is due, the key's hover look has settled and
    // the strip still shows the panel: it stays as it is while nothing shows.
    runLoop->pumpFor (250);
    const auto settled = window->grab();
    runLoop->pumpFor (100);
    ASSERT_EQ (changedPixelsIn (settled, window->grab(), stripLeft, stripTop, stripWidth, stripHeight), 0)
        << "the strip below the key changes without a tooltip";

    // The framework shows the tooltip either inside the editor or as a
    // window of its own on the root (placed by itself, override-redirect).
    bool asOwnWindow = false;
    const bool shown = runLoop->pumpUntil ([&] {
        for (auto& w : newMappedTopLevels (topLevelsBeforeOpen))
            if (w.overrideRedirect)
                asOwnWindow = true;

        return asOwnWindow
            || changedPixelsIn (settled, window->grab(), stripLeft, stripTop, stripWidth, stripHeight) > stripArea / 2;
    }, 4000);
    ASSERT_TRUE (shown) << "no tooltip appeared";
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-tooltip")));

    window->close();
    runLoop->pumpFor (1000); // long enough for any tooltip timer left behind to fire
    EXPECT_EQ (runLoop->handlerCount(), 0);
    EXPECT_EQ (runLoop->timerCount(), 0);

    const auto left = newMappedTopLevels (topLevelsBeforeOpen);
    EXPECT_TRUE (left.empty()) << left.size() << " window(s) stayed on the screen after the editor closed"
                               << (asOwnWindow ? " (the tooltip was a window of its own)" : "");

    // The instance is still whole: the editor opens and paints again.
    openAndPaint ("editor-after-tooltip");
}

//==============================================================================
// The preset bar across the top: zone centres in design pixels.
constexpr int prevArrowX = 1102, nameX = 1400, nextArrowX = 1699, saveX = 1821, barY = 35;

class PresetBarWindowTest : public EditorWindowTest
{
protected:
    void clickBar (int designX)
    {
        const double s = (double) width (window->windowSize()) / designWidth;
        ASSERT_TRUE (xdotool ("mousemove --window " + std::to_string (window->windowId()) + " "
                              + std::to_string ((int) (designX * s)) + " " + std::to_string ((int) (barY * s))
                              + " click 1"));
    }

    /** Every parameter's controller value. */
    std::map<Vst::ParamID, double> values() const
    {
        std::map<Vst::ParamID, double> v;
        for (auto& p : host->parameters())
            v[p.id] = host->controllerValue (p.id);
        return v;
    }

    /** Pumps until a new mapped window placed by its client (a menu) is on the root. */
    bool waitForPopup (const std::vector<EditorWindow::TopLevel>& known, int timeoutMs = 3000)
    {
        return runLoop->pumpUntil ([&] { return ! newMappedTopLevels (known).empty(); }, timeoutMs);
    }

    /** Pumps until no window placed by its client is on the root beyond those known. */
    bool waitForPopupsToClose (const std::vector<EditorWindow::TopLevel>& known, int timeoutMs = 3000)
    {
        return runLoop->pumpUntil ([&] { return newMappedTopLevels (known).empty(); }, timeoutMs);
    }

    /** Each parameter the host saw edited went through begin, perform(s), end. */
    void expectWholeGestures (const std::string& what)
    {
        using Edit = RecordingComponentHandler::Edit;
        std::map<Vst::ParamID, std::vector<Edit::Kind>> kinds;
        for (auto& e : host->handler().edits())
            kinds[e.id].push_back (e.kind);

        for (auto& [id, k] : kinds)
        {
            EXPECT_EQ (k.front(), Edit::begin) << what << ": parameter " << id;
            EXPECT_EQ (k.back(), Edit::end) << what << ": parameter " << id;
            EXPECT_NE (std::find (k.begin(), k.end(), Edit::perform), k.end()) << what << ": parameter " << id;
        }
    }
};

TEST_F (PresetBarWindowTest, ArrowsStepThroughThePresetsAndBack)
{
    openAndPaint ("editor-presets-before-arrows");
    const auto initial = values();
    host->handler().clear();

    clickBar (nextArrowX);
    ASSERT_TRUE (runLoop->pumpUntil ([&] { return values() != initial; }, 3000)) << "the next arrow loaded nothing";
    runLoop->pumpFor (150);
    EXPECT_FALSE (host->handler().edits().empty()) << "the host saw no edits of the preset load";
    expectWholeGestures ("next preset");
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-presets-next")));

    host->handler().clear();
    clickBar (prevArrowX);
    ASSERT_TRUE (runLoop->pumpUntil ([&] { return values() == initial; }, 3000))
        << "the previous arrow did not bring the first preset back";
    runLoop->pumpFor (150);
    expectWholeGestures ("previous preset");
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-presets-back")));
}

TEST_F (PresetBarWindowTest, ClosingWhileTheMenuIsOpenLeavesNothingBehind)
{
    const auto known = EditorWindow::topLevelWindows();
    openAndPaint ("editor-presets-before-menu-close");
    const auto initial = values();

    clickBar (nameX);
    ASSERT_TRUE (waitForPopup (known)) << "no menu appeared";
    runLoop->pumpFor (200);

    window->close();
    runLoop->pumpFor (500);
    EXPECT_TRUE (newMappedTopLevels (known).empty()) << "the menu outlived the editor";
    EXPECT_EQ (runLoop->handlerCount(), 0);
    EXPECT_EQ (values(), initial);

    openAndPaint ("editor-presets-after-menu-close");
}

TEST_F (PresetBarWindowTest, EscapeClosesTheMenuWithoutLoading)
{
    openAndPaint ("editor-presets-before-escape");
    const auto known = EditorWindow::topLevelWindows();
    const auto initial = values();
    host->handler().clear();

    clickBar (nameX);
    ASSERT_TRUE (waitForPopup (known)) << "no menu appeared";
    runLoop->pumpFor (200);
    const auto menus = newMappedTopLevels (known);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_TRUE (writePng (artefactPath ("preset-menu"), EditorWindow::grabTopLevel (menus.front().id)));

    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (waitForPopupsToClose (known))
        << "Escape did not close the menu";
    runLoop->pumpFor (150);
    EXPECT_EQ (values(), initial);
    EXPECT_TRUE (host->handler().edits().empty()) << "a dismissed menu changed parameters";
}

TEST_F (PresetBarWindowTest, TypingANameIntoTheSaveDialogSavesAUserPreset)
{
    openAndPaint ("editor-presets-before-save");
    const auto known = EditorWindow::topLevelWindows();
    const auto saved = configHome.presetFolder() / "Kick Bus.vclamp";
    std::error_code ignored;
    std::filesystem::remove (saved, ignored);
    host->handler().clear();

    // SAVE opens the dialog with the cursor in its name field: the user types
    // the name at once and confirms with Return.
    clickBar (saveX);
    ASSERT_TRUE (waitForPopup (known)) << "no save dialog appeared";
    runLoop->pumpFor (200);
    const auto dialogs = newMappedTopLevels (known);
    ASSERT_EQ (dialogs.size(), 1u);

    ASSERT_TRUE (xdotool ("type --delay 15 'Kick Bus'"));
    runLoop->pumpFor (300);
    EXPECT_TRUE (writePng (artefactPath ("save-dialog-typed"), EditorWindow::grabTopLevel (dialogs.front().id)));

    ASSERT_TRUE (xdotool ("key Return"));
    ASSERT_TRUE (waitForPopupsToClose (known))
        << "Return did not close the dialog";
    runLoop->pumpFor (200);

    EXPECT_TRUE (std::filesystem::is_regular_file (saved)) << "no file " << saved;
    EXPECT_TRUE (host->handler().edits().empty()) << "saving a preset wrote parameters";

    // The host's saved state now names the user preset as the current one.
    const auto state = host->componentState();
    EXPECT_NE (std::search (state.begin(), state.end(), std::begin ("Kick Bus"), std::end ("Kick Bus") - 1), state.end())
        << "the saved state does not name the new preset";
    EXPECT_TRUE (window->screenshot (artefactPath ("editor-user-preset-saved")));

    // Escape cancels: a name typed into a dialog closed with Escape is not saved.
    clickBar (saveX);
    ASSERT_TRUE (waitForPopup (known)) << "no save dialog appeared the second time";
    runLoop->pumpFor (200);
    ASSERT_TRUE (xdotool ("type --delay 15 'Never Saved'"));
    runLoop->pumpFor (200);
    ASSERT_TRUE (xdotool ("key Escape"));
    ASSERT_TRUE (waitForPopupsToClose (known))
        << "Escape did not close the dialog";
    runLoop->pumpFor (100);
    EXPECT_FALSE (std::filesystem::exists (configHome.presetFolder() / "Never Saved.vclamp"));
    EXPECT_TRUE (std::filesystem::is_regular_file (saved));
}

/** Pixels of a rectangle whose colour moved by more than a small tolerance
    in any channel between two grabs of the same size. */
int differingPixelsIn (const WindowPixels& a, const WindowPixels& b, int left, int top, int w, int h)
{
    if (a.width != b.width || a.height != b.height)
        return w * h;

    constexpr int tolerance = 24;
    int differing = 0;

    for (int y = std::max (top, 0); y < std::min (top + h, a.height); ++y)
    {
        for (int x = std::max (left, 0); x < std::min (left + w, a.width); ++x)
        {
            const auto p = a.at (x, y), q = b.at (x, y);
            int most = 0;
            for (int shift : { 0, 8, 16 })
                most = std::max (most, std::abs ((int) ((p >> shift) & 0xff) - (int) ((q >> shift) & 0xff)));
            differing += most > tolerance ? 1 : 0;
        }
    }

    return differing;
}

TEST_F (PresetBarWindowTest, TheFaceplateComesBackWhereTheSaveDialogWas)
{
    openAndPaint ("editor-before-dialog-covers");
    const auto known = EditorWindow::topLevelWindows();
    const int barRows = (int) std::ceil (70.0 * width (window->windowSize()) / designWidth);

    struct Closing
    {
        const char* how;
        const char* keys;
    };
    const Closing closings[] = { { "save", "key Return" }, { "escape", "key Escape" } };
    int typed = 0;

    // Whether the window hears of what the dialog uncovered in time depends
    // on how the closing meets the event loop, so each way is tried a few times.
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& closing : closings)
        {
            SCOPED_TRACE (std::string (closing.how) + ", round " + std::to_string (round + 1));
            runLoop->pumpFor (150);
            const auto before = window->grab();

            clickBar (saveX);
            ASSERT_TRUE (waitForPopup (known)) << "no save dialog appeared";
            runLoop->pumpFor (200);
            const auto dialogs = newMappedTopLevels (known);
            ASSERT_EQ (dialogs.size(), 1u);
            const auto dialog = dialogs.front();

            ASSERT_TRUE (xdotool ("type --delay 15 'Covered " + std::to_string (++typed) + "'"));
            runLoop->pumpFor (150);
            ASSERT_TRUE (xdotool (closing.keys));
            ASSERT_TRUE (waitForPopupsToClose (known)) << "the dialog did not close";

            // Below the preset bar (whose name changes on a save) the window
            // comes back to what it showed before the dialog opened over it.
            const int top = std::max (dialog.y, barRows), h = dialog.y + dialog.height - top;
            ASSERT_GT (h, 0) << "the dialog did not reach below the preset bar";
            const int area = std::min (dialog.width, before.width - dialog.x) * std::min (h, before.height - top);
            int differing = area;
            runLoop->pumpUntil ([&] {
                differing = differingPixelsIn (before, window->grab(), dialog.x, top, dialog.width, h);
                return differing < area / 100;
            }, 2000);

            EXPECT_LT (differing, area / 100) << differing << " of the " << area << " pixels the dialog covered still differ";
            if (round == 0)
                EXPECT_TRUE (window->screenshot (artefactPath (std::string ("editor-after-dialog-") + closing.how)));
        }
    }
}

} // namespace
} // namespace vornhost

