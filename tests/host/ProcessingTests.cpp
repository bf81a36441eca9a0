// Audio through the binary interface: set up, activate, stream blocks.

#include "HostFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace vornhost
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 300; // 3.2 s
} // namespace

using Processing = PluginInstanceTest;

TEST_F (Processing, SilenceStaysSilent)
{
    ASSERT_TRUE (host->startProcessing (sampleRate, blockSize));

    const auto stats = runBlocks (*host, numBlocks, blockSize, [] (int32, int32, long long) { return 0.0f; });

    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_LT (stats.peak, 1.0e-4);
    host->stopProcessing();
}

TEST_F (Processing, StereoSineComesOutFiniteAtASaneLevel)
{
    ASSERT_TRUE (host->startProcessing (sampleRate, blockSize));
    ASSERT_EQ (host->channelCount (Vst::kInput, 0), 2);
    ASSERT_EQ (host->channelCount (Vst::kOutput, 0), 2);

    // 1 kHz at -6 dBFS on the main input, silence on the side-chain.
    auto sine = sineSource (1000.0, 0.5, sampleRate);
    const auto stats = runBlocks (*host, numBlocks, blockSize,
                                  [&] (int32 bus, int32 ch, long long position)
                                  { return bus == 0 ? sine (bus, ch, position) : 0.0f; },
                                  numBlocks / 2);

    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms(), 0.001) << "something comes out (above -60 dBFS)";
    EXPECT_LT (stats.peak, 4.0) << "nothing explodes (below +12 dBFS)";
    host->stopProcessing();
}

TEST_F (Processing, SurvivesRestartAndBlocksOfOddSizes)
{
    auto sine = sineSource (1000.0, 0.5, sampleRate);

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (host->startProcessing (sampleRate, blockSize));

        for (int size : { 1, 17, 511, 512, 0 })
        {
            SCOPED_TRACE (size);
            const auto stats = runBlocks (*host, 4, size, sine);
            EXPECT_EQ (stats.failedBlocks, 0);
            EXPECT_TRUE (stats.allFinite);
        }

        host->stopProcessing();
    }
}

TEST_F (Processing, ParameterChangesInTheBlockReachTheComponent)
{
    const auto scExternal = parameterTitled ("Side-Chain External").id;
    const auto inputL = parameterTitled ("Input L").id;
    ASSERT_NE (scExternal, Vst::kNoParamId);
    ASSERT_NE (inputL, Vst::kNoParamId);

    ASSERT_TRUE (host->startProcessing (sampleRate, blockSize));

    auto changes = Steinberg::owned (new ParameterChanges());
    ASSERT_TRUE (changes->set (scExternal, 1.0, 0));
    ASSERT_TRUE (changes->set (inputL, 0.25, 100));
    ASSERT_TRUE (changes->set (inputL, 0.75, 400));
    EXPECT_EQ (host->process (blockSize, changes), Steinberg::kResultTrue);
    host->stopProcessing();

    // A host learns the component's values from its state, as after loading a project.
    ASSERT_TRUE (host->syncControllerFromComponent());
    EXPECT_NEAR (host->controllerValue (scExternal), 1.0, 1e-6);
    EXPECT_NEAR (host->controllerValue (inputL), 0.75, 1e-6);
}

TEST_F (Processing, StereoLinkReportsACopyOfAnAutomatedKnobInTheOutputChanges)
{
    const auto inputL = parameterTitled ("Input L").id;
    const auto inputR = parameterTitled ("Input R").id;
    ASSERT_NE (inputL, Vst::kNoParamId);
    ASSERT_NE (inputR, Vst::kNoParamId);
    ASSERT_TRUE (host->startProcessing (sampleRate, blockSize));

    // The copy happens on the plug-in's own message thread at one of its
    // ticks, and that thread never calls the host: the host hears of it in
    // the output changes of a later block. A change that lands before the
    // link has taken its first look is not a change to it, so the host keeps
    // automating Input L, a new value every 50 ms, until Input R is reported.
    auto changes = Steinberg::owned (new ParameterChanges());
    std::vector<double> sent;
    Vst::ParamValue reported = -1.0;
    auto nextSend = std::chrono::steady_clock::now();
    const auto deadline = nextSend + std::chrono::seconds (5);

    while (std::chrono::steady_clock::now() < deadline && reported < 0.0)
    {
        changes->clear();

        if (std::chrono::steady_clock::now() >= nextSend)
        {
            sent.push_back (0.8 - 0.01 * (double) sent.size());
            changes->set (inputL, sent.back());
            nextSend += std::chrono::milliseconds (50);
        }

        ASSERT_EQ (host->process (blockSize, changes), Steinberg::kResultTrue);
        Vst::ParamValue value = 0.0;
        if (host->outputChanges().lastValue (inputR, value))
            reported = value;
        EXPECT_FALSE (host->outputChanges().lastValue (inputL, value)) << "the host's own value came back";
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    host->stopProcessing();

    ASSERT_GE (reported, 0.0) << "no copy reported";
    EXPECT_TRUE (std::any_of (sent.begin(), sent.end(), [&] (double v) { return std::abs (v - reported) < 1e-6; }))
        << reported << " is not a value the host sent";
    EXPECT_NEAR (host->controllerValue (inputR), reported, 1e-6) << "the controller does not hold the copy";
    EXPECT_TRUE (host->handler().edits().empty()) << "the plug-in's own thread called the host";
}

} // namespace vornhost
