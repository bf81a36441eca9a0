#pragma once

// What the tests of the host's threads share: a witness of where the plug-in
// calls the host, the host's UI thread with a limit that only a hang reaches,
// an audio thread, a host lock that is not recursive, the gesture check, and
// the table of host actions every set-up runs (no run loop, a run loop on the
// host context, an editor open).

#include "HostFixture.h"
#include "StateChunk.h"

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornhost
{

using Clock = std::chrono::steady_clock;
using Edit = RecordingComponentHandler::Edit;

// Limits that only a hang reaches.
constexpr auto hangLimit = std::chrono::seconds (120);
constexpr auto waitLimit = std::chrono::seconds (30);

/** Runs scenario on a thread of its own, as the host's UI thread. A scenario
    that has not returned within the limit hangs: the test fails and the
    process ends, as its threads cannot be got back. */
template <typename Scenario>
void runAsHostUiThread (Scenario&& scenario)
{
    std::packaged_task<void()> task (std::forward<Scenario> (scenario));
    auto finished = task.get_future();
    std::thread ui (std::move (task));

    if (finished.wait_for (hangLimit) != std::future_status::ready)
    {
        ADD_FAILURE() << "hang: a call into the plug-in did not return";
        std::fprintf (stderr, "hang: a call into the plug-in did not return within %d s\n", (int) hangLimit.count());
        std::fflush (stderr);
        std::abort();
    }

    ui.join();
    finished.get();
}

/** Waits for condition to hold; false when it still does not after the limit. */
template <typename Condition>
bool eventually (Condition&& condition)
{
    for (const auto end = Clock::now() + waitLimit; ! condition();)
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Runs step for the given time; the number of steps taken. */
template <typename Step>
int forSeconds (double seconds, Step&& step)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    int steps = 0;
    for (; Clock::now() < end; ++steps)
        step (steps);
    return steps;
}

/** A host's lock that is not recursive: taken again on the thread that holds
    it, it waits for good, as a host's plain mutex does. */
class HostLock
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard (mutex);
        released.wait (guard, [this] { return ! held; });
        held = true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard (mutex);
            held = false;
        }
        released.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

/** Where the plug-in called the host. A host runs its component handler on
    the thread it is called on, unguarded: every call must come on the host's
    UI thread while one of the host's calls into the plug-in (or a pump of its
    run loop) is under way there. The host marks those spans. */
class CallWitness
{
public:
    /** The calling thread is the host's UI thread from now on. */
    void takeThisThreadAsUiThread() { uiThread.store (std::this_thread::get_id()); }

    /** Marks a host call into the plug-in, or a pump of the run loop. */
    class Span
    {
    public:
        explicit Span (CallWitness& w) : witness (w) { witness.depth.fetch_add (1); }
        ~Span() { witness.depth.fetch_sub (1); }

    private:
        CallWitness& witness;
    };

    /** Called by the handler at each call it takes. */
    void observe (const Edit* edit, int32 restartFlags)
    {
        calls.fetch_add (1);
        const char* fault = std::this_thread::get_id() != uiThread.load() ? "on another thread than the UI thread"
                          : depth.load() == 0                              ? "on the UI thread outside any host call"
                                                                           : nullptr;
        if (fault == nullptr)
            return;

        const std::lock_guard<std::mutex> guard (lock);
        if (faultLog.size() < 2000)
            faultLog += (edit == nullptr ? "restartComponent " + std::to_string (restartFlags)
                                         : std::string (edit->kind == Edit::begin ? "beginEdit " : edit->kind == Edit::end ? "endEdit " : "performEdit ")
                                               + std::to_string (edit->id))
                      + " " + fault + "; ";
    }

    std::string faults() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return faultLog;
    }

    int numCalls() const { return calls.load(); }

private:
    std::atomic<std::thread::id> uiThread { std::this_thread::get_id() };
    std::atomic<int> depth { 0 }, calls { 0 };
    mutable std::mutex lock;
    std::string faultLog;
};

/** Open gestures after the edits, per parameter, and what broke their
    pairing: a begin inside an open gesture, a perform or an end outside one. */
struct GestureCheck
{
    std::map<Vst::ParamID, bool> open;
    std::string problems;

    explicit GestureCheck (const std::vector<Edit>& edits)
    {
        static const char* const names[] = { "begin", "perform", "end" };

        for (const auto& edit : edits)
        {
            auto& isOpen = open[edit.id];
            if (isOpen == (edit.kind == Edit::begin))
                problems += std::string (names[edit.kind]) + (isOpen ? " inside" : " outside")
                          + " a gesture of " + std::to_string (edit.id) + "; ";
            if (edit.kind != Edit::perform)
                isOpen = edit.kind == Edit::begin;
        }
    }

    int numOpen() const
    {
        int n = 0;
        for (const auto& entry : open)
            n += entry.second ? 1 : 0;
        return n;
    }
};

/** The last value each parameter took in the plug-in's output parameter
    changes of one block. */
inline std::map<Vst::ParamID, Vst::ParamValue> reportedValues (Vst3PluginHost& host)
{
    std::map<Vst::ParamID, Vst::ParamValue> values;
    auto& changes = host.outputChanges();

    for (int32 i = 0; i < changes.getParameterCount(); ++i)
        if (auto* queue = changes.getParameterData (i))
        {
            int32 offset = 0;
            Vst::ParamValue value = 0;
            if (queue->getPointCount() > 0 && queue->getPoint (queue->getPointCount() - 1, offset, value) == Steinberg::kResultTrue)
                values[queue->getParameterId()] = value;
        }

    return values;
}

/** Blocks of a sine through the instance on a thread of its own, as a host's
    audio thread runs them, until stopped; with a parameter to automate, each
    block carries a new value of it in its parameter changes. */
class AudioThread
{
public:
    explicit AudioThread (Vst3PluginHost& h, Vst::ParamID automated = Vst::kNoParamId) : host (h)
    {
        worker = std::thread ([this, automated]
        {
            auto changes = Steinberg::owned (new ParameterChanges());

            for (int block = 0; ! stopping.load(); ++block)
            {
                OutputStats stats;

                if (automated == Vst::kNoParamId)
                {
                    stats = runBlocks (host, 1, 256, sineSource (440.0, 0.5, 48000.0));
                }
                else
                {
                    changes->clear();
                    changes->set (automated, 0.2 + 0.6 * (block % 50) / 49.0);
                    stats.failedBlocks = host.process (256, changes) == Steinberg::kResultTrue ? 0 : 1;
                }

                if (! stats.allFinite || stats.failedBlocks > 0)
                    faults.fetch_add (1);
                blocks.fetch_add (1);

                const std::lock_guard<std::mutex> guard (reportLock);
                for (const auto& [id, value] : reportedValues (host))
                    reported[id] = value;
            }
        });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping.store (true);
        if (worker.joinable())
            worker.join();
    }

    int numBlocks() const { return blocks.load(); }
    int numFaults() const { return faults.load(); }

    /** The last value the plug-in reported for each parameter, as a host's
        audio thread keeps them for its UI thread. */
    std::map<Vst::ParamID, Vst::ParamValue> heardValues()
    {
        const std::lock_guard<std::mutex> guard (reportLock);
        return reported;
    }

private:
    Vst3PluginHost& host;
    std::mutex reportLock;
    std::map<Vst::ParamID, Vst::ParamValue> reported;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 }, faults { 0 };
    std::thread worker;
};

//==============================================================================
/** The host's side of one thread-table run: the instance, the states it
    restores, and how it lets time pass between its calls (processing blocks on
    the UI thread outside any host call, and pumping its run loop if it has
    one). What the plug-in reports in its output changes is the host's value
    from then on, handed to the controller as hosts do. */
struct HostActionContext
{
    Vst3PluginHost& host;
    CallWitness& witness;
    std::vector<std::vector<char>> states;
    std::function<void()> pumpOnce; // the run loop, if the set-up has one
    std::map<Vst::ParamID, Vst::ParamValue> hostValues;
    int round = 0;

    /** A call into the plug-in, marked for the witness. */
    template <typename Call>
    auto call (Call&& c)
    {
        const CallWitness::Span span (witness);
        return c();
    }

    /** Lets the given time pass as the host does between its calls. */
    void settle (int milliseconds, Vst::IParameterChanges* changes = nullptr)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end)
        {
            if (host.isActive())
            {
                host.process (256, changes);
                for (const auto& [id, value] : reportedValues (host))
                {
                    hostValues[id] = value;
                    call ([&] { return host.setControllerValue (id, value); });
                }
            }

            if (pumpOnce)
            {
                const CallWitness::Span span (witness);
                pumpOnce();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
};

struct HostAction
{
    const char* name;
    std::function<void (HostActionContext&)> run;
};

/** The host's calls of the thread table, each made on the UI thread. */
inline std::vector<HostAction> hostActions()
{
    return {
        { "setState", [] (HostActionContext& c)
          {
              c.call ([&] { return c.host.setComponentState (c.states[(size_t) c.round % c.states.size()]); });
          } },
        { "getState", [] (HostActionContext& c) { c.call ([&] { return c.host.componentState(); }); } },
        { "setComponentState", [] (HostActionContext& c) { c.call ([&] { return c.host.syncControllerFromComponent(); }); } },
        { "program change", [] (HostActionContext& c)
          {
              c.call ([&] { return c.host.setControllerValue (programId, (c.round * 7 % 30 + 1) / 30.0); });
          } },
        { "setParamNormalized of a linked knob", [] (HostActionContext& c)
          {
              c.call ([&] { return c.host.setControllerValue (hostIdOf ("stereoLink"), 1.0); });
              c.call ([&] { return c.host.setControllerValue (hostIdOf ("input_1"), c.round % 2 == 0 ? 0.31 : 0.69); });
          } },
        { "setActive", [] (HostActionContext& c)
          {
              // Between 48 and 96 kHz the latency changes.
              c.call ([&] { c.host.stopProcessing(); return c.host.startProcessing (c.round % 2 == 0 ? 96000.0 : 48000.0, 256); });
          } },
        { "audio-thread automation of linked knobs", [] (HostActionContext& c)
          {
              c.call ([&] { return c.host.setControllerValue (hostIdOf ("stereoLink"), 1.0); });
              AudioThread audio (c.host, hostIdOf ("input_1"));
              std::this_thread::sleep_for (std::chrono::milliseconds (150));
              audio.stop();

              // What the audio thread heard becomes the host's, and the controller's.
              for (const auto& [id, value] : audio.heardValues())
              {
                  c.hostValues[id] = value;
                  c.call ([&, id = id, value = value] { return c.host.setControllerValue (id, value); });
              }
          } },
    };
}

/** States saved at three factory programs, for the thread table to restore. */
inline std::vector<std::vector<char>> programStates (Vst3PluginHost& host)
{
    std::vector<std::vector<char>> states;
    for (const int program : { 3, 17, 29 })
    {
        host.setControllerValue (programId, program / 30.0);
        states.push_back (host.componentState());
    }
    return states;
}

/** Whether the handler saw a performEdit of the parameter. */
inline bool handlerSawAnEditOf (Vst3PluginHost& host, Vst::ParamID id)
{
    for (const auto& edit : host.handler().edits())
        if (edit.kind == Edit::perform && edit.id == id)
            return true;
    return false;
}

/** The plain value the processor holds for a parameter, as its state has it. */
inline std::string processorValue (Vst3PluginHost& host, const std::string& id)
{
    const auto text = chunkText (host.componentState());
    const auto at = text.find ("id=\"" + id + "\"");
    const auto valueAt = text.find ("value=\"", at);
    if (at == std::string::npos || valueAt == std::string::npos)
        return "?";
    return text.substr (valueAt + 7, text.find ('"', valueAt + 7) - valueAt - 7);
}

/** The handler's reactions as hosts have them, each on the thread the call
    came on. */
using Reaction = RecordingComponentHandler::Reaction;

struct HandlerBehaviour
{
    const char* name;
    std::function<Reaction (Vst3PluginHost&, const std::shared_ptr<HostLock>&, const std::thread::id&)> make;
};

inline std::vector<HandlerBehaviour> handlerBehaviours()
{
    return {
        { "returns at once", [] (Vst3PluginHost&, const auto&, const auto&) { return Reaction(); } },
        { "takes 20 ms", [] (Vst3PluginHost&, const auto&, const auto&) -> Reaction
          {
              return [] (const Edit*, int32) { std::this_thread::sleep_for (std::chrono::milliseconds (20)); };
          } },
        { "calls the controller back", [] (Vst3PluginHost& host, const auto&, const auto&) -> Reaction
          {
              // Holds the controller, as a host's handler does while it calls it.
              return [controller = Steinberg::IPtr<Vst::IEditController> (host.getController())] (const Edit* edit, int32)
              {
                  if (edit != nullptr && edit->kind == Edit::perform)
                      controller->setParamNormalized (edit->id, edit->value);
              };
          } },
        { "takes the state", [] (Vst3PluginHost& host, const auto&, const auto&) -> Reaction
          {
              return [&host] (const Edit* edit, int32) { if (edit == nullptr || edit->kind == Edit::end) host.componentState(); };
          } },
        { "waits for the UI thread's lock when called from elsewhere", [] (Vst3PluginHost&, const auto& hostLock, const auto& ui) -> Reaction
          {
              return [hostLock, &ui] (const Edit*, int32)
              {
                  if (std::this_thread::get_id() != ui)
                      std::lock_guard<HostLock> wait (*hostLock);
              };
          } },
    };
}

/** The thread table for one set-up and one handler behaviour: every host
    action, twice, on the UI thread under a lock of the host's own held across
    each call, time let pass between them. Every callback comes on the UI
    thread inside the call that caused it (or a pump of the run loop); a
    restore never asks the host to re-read every value; a latency change and a
    program change's edits come inside their calls; the channel gang's copies
    reach the host, and the controller agrees with them. The UI thread is a
    thread of its own, or, for a set-up with a run loop, the calling thread,
    which serves it. */
inline void runThreadTable (Vst3PluginHost& host, const std::vector<std::vector<char>>& states,
                            const HandlerBehaviour& behaviour, std::function<void()> pumpOnce, bool onAThreadOfItsOwn,
                            int rounds)
{
    const auto input1 = hostIdOf ("input_1");
    const auto input2 = hostIdOf ("input_2");
    const auto hostLock = std::make_shared<HostLock>();
    CallWitness witness;
    std::thread::id uiThread;
    HostActionContext context { host, witness, states, pumpOnce };
    std::mutex valuesLock;

    const auto reaction = behaviour.make (host, hostLock, uiThread);
    host.handler().setReaction ([&, reaction] (const Edit* edit, int32 flags)
    {
        witness.observe (edit, flags);
        if (edit != nullptr && edit->kind == Edit::perform)
        {
            const std::lock_guard<std::mutex> guard (valuesLock);
            context.hostValues[edit->id] = edit->value;
        }
        if (reaction)
            reaction (edit, flags);
    });

    const auto table = [&]
    {
        uiThread = std::this_thread::get_id();
        witness.takeThisThreadAsUiThread();

        // Both ways through the latency change and two programs for the first
        // behaviour; one pass for each further one.
        for (context.round = 0; context.round < rounds; ++context.round)
        {
            for (const auto& action : hostActions())
            {
                SCOPED_TRACE (action.name);
                const std::string name = action.name;
                const auto editsBefore = host.handler().edits().size();
                const auto restartsBefore = host.handler().restarts();

                {
                    const std::lock_guard<HostLock> uiCall (*hostLock);
                    action.run (context);
                }

                const auto restarts = host.handler().restarts();
                const auto latencyRestarts = [] (const std::vector<int32>& r)
                {
                    return std::count_if (r.begin(), r.end(), [] (int32 f) { return (f & Vst::kLatencyChanged) != 0; });
                };
                if (name == "setActive")
                    EXPECT_GT (latencyRestarts (restarts), latencyRestarts (restartsBefore)) << "no latency change inside setActive";
                if (name == "program change")
                    EXPECT_GT (host.handler().edits().size(), editsBefore) << "the program's edits did not come inside its call";

                // Four ticks of the channel gang.
                context.settle (140);

                if (name == "setParamNormalized of a linked knob" || name == "audio-thread automation of linked knobs")
                {
                    EXPECT_EQ (processorValue (host, "input_2"), processorValue (host, "input_1"));
                    const std::lock_guard<std::mutex> guard (valuesLock);
                    ASSERT_EQ (context.hostValues.count (input2), 1u) << "the host never learnt the gang's copy";
                    EXPECT_NEAR (context.hostValues[input2], host.controllerValue (input2), 1e-6);
                    if (name == "setParamNormalized of a linked knob")
                        EXPECT_NEAR (host.controllerValue (input2), host.controllerValue (input1), 1e-6);
                }
            }
        }
    };

    if (onAThreadOfItsOwn)
        runAsHostUiThread (table);
    else
        table();

    EXPECT_EQ (witness.faults(), "");
    for (const auto flags : host.handler().restarts())
        EXPECT_EQ (flags & Vst::kParamValuesChanged, 0) << "a restart asked the host to re-read every value";

    const GestureCheck check (host.handler().edits());
    EXPECT_EQ (check.problems, "");
    EXPECT_EQ (check.numOpen(), 0);

    // Each state still restores as it was saved.
    for (const auto& state : states)
    {
        ASSERT_TRUE (host.setComponentState (state));
        EXPECT_TRUE (host.componentState() == state);
    }
    host.handler().setReaction (nullptr);
}

} // namespace vornhost
