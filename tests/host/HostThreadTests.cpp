// A host that offers no run loop gets a message thread of the framework's
// own; its own calls then arrive on other threads (this test's thread plays
// the host's UI thread). Program changes, state saves and restores from that
// thread, with audio running on a third thread or without, must never race
// the message thread. The host may keep any callback waiting, on a lock of
// its own that its UI thread holds across its calls into the plug-in, or on
// the calling thread itself, and no call it makes into the plug-in waits for
// it. Set-ups the plug-in cannot hold, and texts that are no value, are
// refused without harm.

#include "HostFixture.h"
#include "StateChunk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace vornhost
{
namespace
{
using Clock = std::chrono::steady_clock;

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

private:
    Vst3PluginHost& host;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 }, faults { 0 };
    std::thread worker;
};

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

using Edit = RecordingComponentHandler::Edit;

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
} // namespace

class HostThreads : public PluginInstanceTest
{
protected:
    void SetUp() override
    {
        PluginInstanceTest::SetUp();
        ASSERT_TRUE (host->startProcessing (48000.0, 256));
    }
};

TEST_F (HostThreads, ProgramChangesFromTheHostsThreadWithAndWithoutAudio)
{
    for (const bool withAudio : { false, true })
    {
        SCOPED_TRACE (withAudio ? "with audio" : "without audio");
        std::unique_ptr<AudioThread> audio;
        if (withAudio)
            audio = std::make_unique<AudioThread> (*host);

        const int steps = forSeconds (2.0, [this] (int step)
        {
            host->setControllerValue (programId, (step * 7 % 31) / 30.0);
        });
        EXPECT_GT (steps, 50);

        if (audio != nullptr)
        {
            audio->stop();
            EXPECT_GT (audio->numBlocks(), 0);
            EXPECT_EQ (audio->numFaults(), 0);
        }
        EXPECT_EQ (stateProblems (host->componentState()), "");
    }
}

TEST_F (HostThreads, StateSavesAndRestoresFromTheHostsThreadWithAndWithoutAudio)
{
    std::vector<std::vector<char>> states;
    for (const int program : { 3, 17, 29 })
    {
        ASSERT_TRUE (host->setControllerValue (programId, program / 30.0));
        states.push_back (host->componentState());
    }

    for (const bool withAudio : { false, true })
    {
        SCOPED_TRACE (withAudio ? "with audio" : "without audio");
        std::unique_ptr<AudioThread> audio;
        if (withAudio)
            audio = std::make_unique<AudioThread> (*host);

        int mismatches = 0;
        forSeconds (2.0, [&] (int step)
        {
            const auto& state = states[(size_t) step % states.size()];
            host->setComponentState (state);
            if (host->componentState() != state)
                ++mismatches;
            // The controller follows, as a host has it do after a restore.
            host->syncControllerFromComponent();
        });
        EXPECT_EQ (mismatches, 0);

        if (audio != nullptr)
        {
            audio->stop();
            EXPECT_EQ (audio->numFaults(), 0);
        }
    }
}

TEST_F (HostThreads, SetUpsThePluginCannotHoldAreRefusedAndThePreviousOneStays)
{
    host->stopProcessing();
    ASSERT_TRUE (host->setupProcessing (48000.0, 512));

    for (const int32 blockSize : { 1 << 24, 1 << 28, std::numeric_limits<int32>::max() })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_FALSE (host->setupProcessing (48000.0, blockSize));
        // Activation prepares for the set-up that was accepted last.
        ASSERT_TRUE (host->setActive (true));
        ASSERT_TRUE (host->setProcessing (true));
        const auto stats = runBlocks (*host, 20, 512, sineSource (1000.0, 0.5, 48000.0), 10);
        EXPECT_EQ (stats.failedBlocks, 0);
        EXPECT_TRUE (stats.allFinite);
        EXPECT_GT (stats.rms(), 0.01);
        host->stopProcessing();
    }
}

TEST_F (HostThreads, TextsThatAreNoValueAreRefused)
{
    const std::vector<std::string> noValues = { "nan", "NaN", "inf", "-inf", "", "  ", "abc", "1e999999",
                                                "11", "-0.5", std::string (1 << 20, '1'), std::string (1 << 20, 'x') };

    for (const auto& p : expectedParameters)
    {
        const std::string id = p.stringId;
        const bool isKnob = p.stepCount == 0;
        const bool isKey = p.stepCount > 1;
        if (! isKnob && ! isKey)
            continue;

        for (const auto& text : noValues)
        {
            Vst::ParamValue value = 0.25;
            EXPECT_FALSE (host->valueFromString (hostIdOf (id), text, value)) << id << " \"" << text.substr (0, 20) << "\"";
        }

        // What the plug-in writes for a value reads back as a value it writes
        // the same way.
        for (const double normalized : { 0.0, 0.5, 1.0 })
        {
            const auto shown = host->valueString (hostIdOf (id), normalized);
            Vst::ParamValue value = -1.0;
            ASSERT_TRUE (host->valueFromString (hostIdOf (id), shown, value)) << id << " \"" << shown << "\"";
            EXPECT_EQ (host->valueString (hostIdOf (id), value), shown) << id;
            if (isKnob)
                EXPECT_NEAR (value, normalized, 1e-6) << id << " \"" << shown << "\"";
        }
    }
}

// The host's handler as hosts have it, each behaviour for a few seconds of
// the UI thread saving, restoring and changing programs, under a lock of its
// own held across every call, while the audio thread automates the left
// input of the linked units and the channel gang copies it across: every
// call returns, the edits reach the host paired and in order, and each state
// restores as it was saved.
TEST_F (HostThreads, AnyHandlerKeepsCallsReturningEditsPairedAndStatesWhole)
{
    const auto input1 = hostIdOf ("input_1");
    const auto input2 = hostIdOf ("input_2");
    ASSERT_GT (host->controllerValue (hostIdOf ("stereoLink")), 0.5);

    std::vector<std::vector<char>> states;
    for (const int program : { 3, 17, 29 })
    {
        ASSERT_TRUE (host->setControllerValue (programId, program / 30.0));
        states.push_back (host->componentState());
    }

    const auto hostLock = std::make_shared<HostLock>();

    using Reaction = RecordingComponentHandler::Reaction;
    const struct
    {
        const char* name;
        std::function<Reaction (Vst::IEditController*)> reaction;
    } behaviours[] = {
        { "returns at once", [] (Vst::IEditController*) { return Reaction(); } },
        { "takes 50 ms", [] (Vst::IEditController*) -> Reaction
          {
              return [] (const Edit*, int32) { std::this_thread::sleep_for (std::chrono::milliseconds (50)); };
          } },
        { "calls the controller back", [] (Vst::IEditController* controller) -> Reaction
          {
              // Holds the controller, as a host's handler does while it calls it.
              return [controller = Steinberg::IPtr<Vst::IEditController> (controller)] (const Edit* edit, int32)
              {
                  if (edit != nullptr && edit->kind == Edit::perform)
                      controller->setParamNormalized (edit->id, controller->getParamNormalized (edit->id));
              };
          } },
        { "waits for the UI thread's lock", [hostLock] (Vst::IEditController*) -> Reaction
          {
              return [hostLock] (const Edit*, int32) { std::lock_guard<HostLock> wait (*hostLock); };
          } },
    };

    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);
        // An instance of its own, whose handler hears nothing of the last one.
        std::string error;
        host = std::make_unique<Vst3PluginHost> (module);
        ASSERT_TRUE (host->create (error)) << error;
        ASSERT_TRUE (host->startProcessing (48000.0, 256));
        host->handler().setReaction (behaviour.reaction (host->getController()));

        runAsHostUiThread ([&]
        {
            AudioThread audio (*host, input1);

            forSeconds (2.0, [&] (int step)
            {
                {
                    std::lock_guard<HostLock> uiCall (*hostLock);

                    // Mostly saves: a restore or a program change has the
                    // gang start over, and it needs a few ticks to copy.
                    switch (step % 12)
                    {
                        case 4:
                            EXPECT_TRUE (host->setComponentState (states[(size_t) step % states.size()]));
                            EXPECT_TRUE (host->syncControllerFromComponent());
                            break;
                        case 10: EXPECT_TRUE (host->setControllerValue (programId, (step * 7 % 31) / 30.0)); break;
                        default: EXPECT_EQ (stateProblems (host->componentState()), ""); break;
                    }
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            });

            audio.stop();
            EXPECT_EQ (audio.numFaults(), 0);
        });

        // What the gang sent meanwhile reaches the host, and every gesture ends.
        EXPECT_TRUE (eventually ([&] { return GestureCheck (host->handler().edits()).numOpen() == 0; }));
        const GestureCheck check (host->handler().edits());
        EXPECT_EQ (check.problems, "");
        EXPECT_EQ (check.open.count (input2), 1u) << "the gang copied no edit across";

        runAsHostUiThread ([&]
        {
            for (const auto& state : states)
            {
                std::lock_guard<HostLock> uiCall (*hostLock);
                ASSERT_TRUE (host->setComponentState (state));
                EXPECT_TRUE (host->componentState() == state);
            }
        });
        host->handler().setReaction (nullptr);
    }
}

// A callback the framework's message thread asked for (a latency change
// after a new sample rate; an edit the gang copies to the linked unit) waits
// in the host for the lock its UI thread holds; the UI thread, still holding
// it, saves, restores or changes the program.
TEST_F (HostThreads, CallsReturnWhileACallbackWaitsForTheHostsLock)
{
    // The latency change of the set-up's own activation comes first.
    ASSERT_TRUE (eventually ([&]
    {
        for (const auto flags : host->handler().restarts())
            if ((flags & Vst::kLatencyChanged) != 0)
                return true;
        return false;
    }));

    const auto saved = host->componentState();
    const auto input1 = hostIdOf ("input_1");
    const auto input2 = hostIdOf ("input_2");

    struct Wait
    {
        HostLock lock;
        std::atomic<int> waitFor { 0 }; // 0: none, 1: a latency restart, 2: an edit of input_2
        std::atomic<int> entered { 0 }, left { 0 };
    };
    const auto wait = std::make_shared<Wait>();

    host->handler().setReaction ([wait, input2] (const Edit* edit, int32 flags)
    {
        const int kind = edit == nullptr ? ((flags & Vst::kLatencyChanged) != 0 ? 1 : 0)
                                         : (edit->id == input2 ? 2 : 0);
        if (kind == 0 || kind != wait->waitFor.load())
            return;
        wait->entered.fetch_add (1);
        std::lock_guard<HostLock> hostsLock (wait->lock);
        wait->left.fetch_add (1);
    });

    const std::function<void (int, int)> causes[] = {
        [&] (int n, int)
        {
            host->stopProcessing();
            ASSERT_TRUE (host->startProcessing (n % 2 == 0 ? 96000.0 : 48000.0, 256));
        },
        [&] (int, int enteredBefore)
        {
            // A program change may have unlinked the units; and after one the
            // gang takes the values as they are at its next tick, so the left
            // input moves until a move is copied.
            ASSERT_TRUE (host->setControllerValue (hostIdOf ("stereoLink"), 1.0));
            int moves = 0;
            EXPECT_TRUE (eventually ([&]
            {
                host->setControllerValue (input1, ++moves % 2 == 0 ? 0.3 : 0.7);
                return wait->entered.load() > enteredBefore;
            }));
        },
    };
    const std::function<void (int)> followUps[] = {
        [&] (int) { EXPECT_EQ (stateProblems (host->componentState()), ""); },
        [&] (int) { EXPECT_TRUE (host->setComponentState (saved)); },
        [&] (int n) { EXPECT_TRUE (host->setControllerValue (programId, (n % 5 + 1) / 30.0)); },
    };

    int n = 0;
    for (int cause = 0; cause < 2; ++cause)
    {
        for (int followUp = 0; followUp < 3; ++followUp, ++n)
        {
            SCOPED_TRACE ((cause == 0 ? "latency change, then " : "linked edit, then ")
                          + std::string (followUp == 0 ? "save" : followUp == 1 ? "restore" : "program change"));
            const int enteredBefore = wait->entered.load();

            runAsHostUiThread ([&]
            {
                std::lock_guard<HostLock> uiCall (wait->lock);
                wait->waitFor.store (cause + 1);
                causes[cause] (n, enteredBefore);
                ASSERT_TRUE (eventually ([&] { return wait->entered.load() > enteredBefore; }));
                followUps[followUp] (n);
                wait->waitFor.store (0);
            });

            EXPECT_TRUE (eventually ([&] { return wait->left.load() == wait->entered.load(); }));
        }
    }

    host->handler().setReaction (nullptr);
}

// The host's restartComponent takes a lock that is not recursive, and the
// host holds it across its own setComponentState: the restart the restore
// asks for reaches it once the call has returned and the lock is free.
TEST_F (HostThreads, RestartAskedForInsideARestoreArrivesAfterIt)
{
    const auto hostLock = std::make_shared<HostLock>();
    host->handler().setReaction ([hostLock] (const Edit* edit, int32)
    {
        if (edit == nullptr)
            std::lock_guard<HostLock> hostsLock (*hostLock);
    });
    host->handler().clear();

    runAsHostUiThread ([&]
    {
        std::lock_guard<HostLock> uiCall (*hostLock);
        EXPECT_TRUE (host->syncControllerFromComponent());
    });

    EXPECT_TRUE (eventually ([&]
    {
        for (const auto flags : host->handler().restarts())
            if ((flags & Vst::kParamValuesChanged) != 0)
                return true;
        return false;
    }));

    host->handler().setReaction (nullptr);
}

// An edit the gang copied waits in the host, for the lock the UI thread
// holds, while that thread restores a state. The value queued behind it is
// from before the restore: it must not reach the host after it, to be written
// back over what was restored as a host's automation writes back what the
// plug-in reports.
TEST_F (HostThreads, ValuesQueuedBeforeARestoreAreNotWrittenBackOverIt)
{
    const auto input1 = hostIdOf ("input_1");
    const auto input2 = hostIdOf ("input_2");
    const auto saved = host->componentState();

    struct Wait
    {
        HostLock lock;
        std::atomic<bool> armed { true };
        std::atomic<int> entered { 0 };
    };
    const auto wait = std::make_shared<Wait>();

    host->handler().setReaction ([wait, input2, controller = Steinberg::IPtr<Vst::IEditController> (host->getController())]
                                 (const Edit* edit, int32)
    {
        if (edit == nullptr || edit->id != input2)
            return;
        if (edit->kind == Edit::perform)
            controller->setParamNormalized (edit->id, edit->value);
        if (edit->kind == Edit::begin && wait->armed.exchange (false))
        {
            wait->entered.fetch_add (1);
            std::lock_guard<HostLock> hostsLock (wait->lock);
        }
    });

    runAsHostUiThread ([&]
    {
        std::lock_guard<HostLock> uiCall (wait->lock);
        int moves = 0;
        ASSERT_TRUE (eventually ([&]
        {
            host->setControllerValue (input1, ++moves % 2 == 0 ? 0.3 : 0.7);
            return wait->entered.load() > 0;
        }));
        EXPECT_TRUE (host->setComponentState (saved));
        // The controller follows, as a host has it do after a restore.
        EXPECT_TRUE (host->syncControllerFromComponent());
    });

    EXPECT_TRUE (eventually ([&] { return GestureCheck (host->handler().edits()).numOpen() == 0; }));
    EXPECT_TRUE (host->componentState() == saved);
    host->handler().setReaction (nullptr);
}

} // namespace vornhost
