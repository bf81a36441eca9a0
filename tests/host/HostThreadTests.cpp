// A host that offers no run loop gets a message thread of the framework's
// own; its own calls then arrive on other threads (this test's thread plays
// the host's UI thread). Program changes, state saves and restores from that
// thread, with audio running on a third thread or without, must never race
// the message thread. The host may keep any callback waiting, on a lock of
// its own that its UI thread holds across its calls into the plug-in, or on
// the calling thread itself, and no call it makes into the plug-in waits for
// it. Set-ups the plug-in cannot hold, and texts that are no value, are
// refused without harm.

#include "HostThreadSupport.h"
#include "StateChunk.h"

#include <algorithm>
#include <limits>
#include <random>

#include <unistd.h>

namespace vornhost
{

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

namespace
{
} // namespace

// The thread table without a run loop: the host's UI thread is a thread of
// its own, and the framework runs a message thread of its own, which must
// never call the host while the host lets time pass.
TEST_F (HostThreads, EveryCallbackComesOnTheHostsThreadInsideTheCallThatCausedIt)
{
    const auto states = programStates (*host);

    const auto behaviours = handlerBehaviours();
    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);
        // An instance of its own, whose handler hears nothing of the last one.
        std::string error;
        host = std::make_unique<Vst3PluginHost> (module);
        ASSERT_TRUE (host->create (error)) << error;
        ASSERT_TRUE (host->startProcessing (48000.0, 256));
        runThreadTable (*host, states, behaviour, nullptr, true, &behaviour == &behaviours.front() ? 2 : 1);
    }
}

//==============================================================================
// Hosts as they behave around a restore, each row with the channel gang busy
// (linked units) and the instance processing on the host's thread: the values
// the host, the controller and the processor hold settle within two ticks of
// the gang at the saved ones, or at the last the host automated after it, and
// the linked pairs are equal.
namespace
{
/** A host that keeps its own copy of every value: what the controller's edits
    say, what the processor's output changes report, what it re-reads from the
    controller. Some hosts pass each edit on to the processor in the next block
    too, as VST3 hosts must, even when a restore came between. */
class ModelHost
{
public:
    ModelHost (Vst3PluginHost& h, bool passesEditsBack) : host (h), passBack (passesEditsBack)
    {
        host.handler().setReaction ([this] (const Edit* edit, int32 flags)
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (edit != nullptr && edit->kind == Edit::perform)
            {
                values[edit->id] = edit->value;
                if (passBack)
                    queued->set (edit->id, edit->value);
            }
            if (edit == nullptr && (flags & Vst::kParamValuesChanged) != 0)
                rereadPending = true;
        });
    }

    ~ModelHost() { host.handler().setReaction (nullptr); }

    /** Every value as the controller has it, taken as the host's, as a host
        does after its own restore. What it queued for the processor stays
        queued. */
    void rereadAll()
    {
        for (const auto& p : host.parameters())
        {
            const auto value = host.controllerValue (p.id);
            const std::lock_guard<std::mutex> guard (lock);
            values[p.id] = value;
        }
    }

    void queue (Vst::ParamID id, Vst::ParamValue value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        values[id] = value;
        queued->set (id, value);
    }

    /** Blocks for the given time, each with what was queued for it; the
        reported values become the host's and go to the controller. */
    void run (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end)
        {
            auto changes = Steinberg::owned (new ParameterChanges());
            {
                const std::lock_guard<std::mutex> guard (lock);
                std::swap (changes, queued);
            }

            ASSERT_EQ (host.process (256, changes), Steinberg::kResultTrue);

            for (const auto& [id, value] : reportedValues (host))
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    values[id] = value;
                }
                host.setControllerValue (id, value);
            }

            bool reread = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                reread = std::exchange (rereadPending, false);
            }
            if (reread)
                rereadAll();

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    Vst::ParamValue value (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return values.count (id) != 0 ? values[id] : -1.0;
    }

private:
    Vst3PluginHost& host;
    const bool passBack;
    std::mutex lock;
    std::map<Vst::ParamID, Vst::ParamValue> values;
    Steinberg::IPtr<ParameterChanges> queued = Steinberg::owned (new ParameterChanges());
    bool rereadPending = false;
};
} // namespace

TEST_F (HostThreads, ValuesSettleAtTheSavedOrLastAutomatedOnes)
{
    const auto input1 = hostIdOf ("input_1");
    const auto input2 = hostIdOf ("input_2");

    const struct
    {
        const char* name;
        bool passesEditsBack;
        bool programChangeBeforeRestore; // as a host reopening a project that chose a program
        bool automatesAfterRestore;
    } rows[] = {
        { "passes edits back to the processor", true, false, false },
        { "re-reads every value on a restart", false, false, false },
        { "reopens a project: program, then the saved chunk", true, true, false },
        { "reopens a project and automates a linked knob", true, true, true },
    };

    std::mt19937 random (7);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (round);
            std::string error;
            host = std::make_unique<Vst3PluginHost> (module);
            ASSERT_TRUE (host->create (error)) << error;
            ASSERT_TRUE (host->startProcessing (48000.0, 256));
            ModelHost model (*host, row.passesEditsBack);

            // A tweaked program, linked, saved.
            ASSERT_TRUE (host->setControllerValue (programId, 5 / 30.0));
            model.run (70);
            ASSERT_TRUE (host->setControllerValue (input1, 0.23 + 0.1 * round));
            ASSERT_TRUE (host->setControllerValue (input2, 0.23 + 0.1 * round));
            model.queue (input1, 0.23 + 0.1 * round);
            model.queue (input2, 0.23 + 0.1 * round);
            model.run (70);
            const auto saved = host->componentState();

            // The host moves every value (the gang copies as it does), then restores.
            std::uniform_real_distribution<double> anyValue (0.0, 1.0);
            for (const auto& p : host->parameters())
                if (p.id != programId && p.id != bypassId && p.id != hostIdOf ("stereoLink") && p.id != hostIdOf ("imageLink"))
                {
                    const auto v = anyValue (random);
                    host->setControllerValue (p.id, v);
                    model.queue (p.id, v);
                }
            model.run (40 + 10 * round);

            if (row.programChangeBeforeRestore)
            {
                const auto program = (round * 7 % 30 + 1) / 30.0;
                ASSERT_TRUE (host->setControllerValue (programId, program));
                model.queue (programId, program);
            }

            ASSERT_TRUE (host->setComponentState (saved));
            ASSERT_TRUE (host->syncControllerFromComponent());
            model.rereadAll();

            double automated = -1.0;
            if (row.automatesAfterRestore)
            {
                model.run (10);

                // Played back to the processor, and shown by the controller.
                automated = 0.81 - 0.05 * round;
                model.queue (input1, automated);
                ASSERT_TRUE (host->setControllerValue (input1, automated));
            }

            // Two ticks of the gang, and one more for the blocks around them.
            model.run (100);

            if (! row.automatesAfterRestore)
                EXPECT_TRUE (host->componentState() == saved) << chunkText (host->componentState());

            for (const auto& p : host->parameters())
            {
                if (p.id == programId)
                    continue;
                EXPECT_NEAR (model.value (p.id), host->controllerValue (p.id), 1e-6) << p.title;
            }

            for (const auto& p : expectedParameters)
            {
                const std::string id = p.stringId;
                if (id.size() > 2 && id.compare (id.size() - 2, 2, "_1") == 0)
                {
                    const auto other = id.substr (0, id.size() - 2) + "_2";
                    EXPECT_NEAR (host->controllerValue (hostIdOf (id)), host->controllerValue (hostIdOf (other)), 1e-6) << id;
                    EXPECT_EQ (processorValue (*host, id), processorValue (*host, other)) << id;
                }
            }

            if (row.automatesAfterRestore)
            {
                EXPECT_NEAR (host->controllerValue (input2), automated, 1e-6);
                EXPECT_NEAR (model.value (input2), automated, 1e-6);
            }
        }
    }
}

//==============================================================================
// Teardown. A host's handler whose reference counting does nothing is freed
// right after the host releases it; nothing touches it afterwards, whatever
// the plug-in was doing. Unloading the module and ending the process never
// wait for a callback, even one the host would keep waiting for good.
namespace
{
/** A handler that counts no references, as some hosts' handlers do, and that
    counts every call made to it after it was released. */
struct UncountedHandler : Vst::IComponentHandler
{
    static inline std::atomic<int> callsAfterRelease { 0 };
    std::atomic<bool> released { false };

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult note() { if (released.load()) callsAfterRelease.fetch_add (1); return Steinberg::kResultOk; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return note(); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return note(); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return note(); }
    tresult PLUGIN_API restartComponent (int32) override { return note(); }
};

/** A handler that keeps any call made off the host's UI thread waiting for
    good, as a host whose handler waits for a lock nobody frees. */
struct BlockingHandler : UncountedHandler
{
    std::thread::id uiThread = std::this_thread::get_id();

    tresult block()
    {
        if (std::this_thread::get_id() != uiThread)
            for (;;)
                std::this_thread::sleep_for (std::chrono::seconds (1));
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return block(); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return block(); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return block(); }
    tresult PLUGIN_API restartComponent (int32) override { return block(); }
};

/** Keeps the gang copying and the host changing programs for a while. */
void keepTheInstanceBusy (Vst3PluginHost& host, double seconds)
{
    host.setControllerValue (hostIdOf ("stereoLink"), 1.0);
    AudioThread audio (host, hostIdOf ("input_1"));
    forSeconds (seconds, [&] (int step)
    {
        host.setControllerValue (programId, (step % 30) / 30.0);
        host.setControllerValue (hostIdOf ("input_1"), step % 2 == 0 ? 0.2 : 0.8);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    });
    audio.stop();
}
} // namespace

TEST_F (HostThreads, AReleasedHandlerIsNeverTouchedAgain)
{
    auto* handler = new UncountedHandler();
    ASSERT_EQ (host->getController()->setComponentHandler (handler), Steinberg::kResultTrue);
    keepTheInstanceBusy (*host, 0.3);

    ASSERT_EQ (host->getController()->setComponentHandler (nullptr), Steinberg::kResultTrue);
    handler->released.store (true);
    keepTheInstanceBusy (*host, 0.5);
    EXPECT_EQ (UncountedHandler::callsAfterRelease.load(), 0);

    // Freed at once: a sanitized run sees any later touch.
    delete handler;
    keepTheInstanceBusy (*host, 0.3);
}

// A process of its own for each row (the module is loaded once here and
// stays): it loads the module, keeps an instance busy with a handler that
// blocks any call off the UI thread, then unloads or just ends. An alarm ends
// a child that hangs.
TEST (HostTeardown, UnloadingAndEndingTheProcessNeverWaitForACallback)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto busyInstance = [] (bool unload)
    {
        alarm (60);
        std::string error;
        auto module = Vst3Module::load (bundlePath(), error);
        if (module == nullptr)
            std::_Exit (3);
        auto instance = std::make_unique<Vst3PluginHost> (module);
        if (! instance->create (error) || ! instance->startProcessing (48000.0, 256))
            std::_Exit (4);
        // Static: the process ends with the instance still holding it.
        static BlockingHandler handler;
        instance->getController()->setComponentHandler (&handler);
        keepTheInstanceBusy (*instance, 0.5);

        if (unload)
        {
            instance.reset();
            module.reset();
        }
        std::exit (0);
    };

    EXPECT_EXIT (busyInstance (true), ::testing::ExitedWithCode (0), "") << "unloading the module";
    EXPECT_EXIT (busyInstance (false), ::testing::ExitedWithCode (0), "") << "ending the process with the instance alive";
}

} // namespace vornhost
