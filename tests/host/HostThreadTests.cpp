// A host that offers no run loop gets a message thread of the framework's
// own; its own calls then arrive on other threads (this test's thread plays
// the host's UI thread). Program changes, state saves and restores from that
// thread, with audio running on a third thread or without, must never race
// the message thread. Set-ups the plug-in cannot hold, and texts that are no
// value, are refused without harm.

#include "HostFixture.h"
#include "StateChunk.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace vornhost
{
namespace
{
using Clock = std::chrono::steady_clock;

/** Blocks of a sine through the instance on a thread of its own, as a host's
    audio thread runs them, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (Vst3PluginHost& h) : host (h)
    {
        worker = std::thread ([this]
        {
            while (! stopping.load())
            {
                const auto stats = runBlocks (host, 1, 256, sineSource (440.0, 0.5, 48000.0));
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

} // namespace vornhost
