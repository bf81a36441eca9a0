// Which speaker arrangements the processor accepts, and what a host sees
// afterwards. Main input and output must be equal, mono or stereo; the
// side-chain may be mono, stereo or switched off.

#include "HostFixture.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace vornhost
{
namespace
{
    using namespace Vst::SpeakerArr;
    using Arrangements = std::vector<Vst::SpeakerArrangement>;

    /** The arrangements a host reads back with getBusArrangement. */
    struct Reported
    {
        Vst::SpeakerArrangement mainIn, sideChain, mainOut;
    };

    std::string describe (const Arrangements& list)
    {
        std::string text = "{";

        for (size_t i = 0; i < list.size(); ++i)
            text += (i > 0 ? ", " : "") + arrangementName (list[i]);

        return text + "}";
    }

    Reported reportedBy (const Vst3PluginHost& host)
    {
        return { host.busArrangement (Vst::kInput, 0), host.busArrangement (Vst::kInput, 1),
                 host.busArrangement (Vst::kOutput, 0) };
    }

    void expectReported (const Reported& actual, const Reported& expected)
    {
        EXPECT_EQ (arrangementName (actual.mainIn), arrangementName (expected.mainIn)) << "main input";
        EXPECT_EQ (arrangementName (actual.sideChain), arrangementName (expected.sideChain)) << "side-chain";
        EXPECT_EQ (arrangementName (actual.mainOut), arrangementName (expected.mainOut)) << "main output";
    }

    /** Streams a few blocks of sine through whatever arrangement is in place. */
    OutputStats processAFewBlocks (Vst3PluginHost& host)
    {
        EXPECT_TRUE (host.startProcessing (48000.0, 256));
        const auto stats = runBlocks (host, 8, 256, sineSource (1000.0, 0.5, 48000.0));
        host.stopProcessing();
        return stats;
    }
} // namespace

using BusLayouts = PluginInstanceTest;

TEST_F (BusLayouts, SetBusArrangementsAnswersByTheLayoutRule)
{
    const struct
    {
        const char* what;
        Arrangements inputs, outputs;
        bool accepted;
        Reported after; // what the buses report once the call returned
    } cases[] = {
        { "stereo main, stereo side-chain", { kStereo, kStereo }, { kStereo }, true, { kStereo, kStereo, kStereo } },
        { "stereo main, mono side-chain", { kStereo, kMono }, { kStereo }, true, { kStereo, kMono, kStereo } },
        { "mono main, mono side-chain", { kMono, kMono }, { kMono }, true, { kMono, kMono, kMono } },
        { "mono main, stereo side-chain", { kMono, kStereo }, { kMono }, true, { kMono, kStereo, kMono } },
        // An empty side-chain arrangement keeps the side-chain's last layout;
        // switching the bus off is activateBus' job.
        { "mono main, empty side-chain", { kMono, kEmpty }, { kMono }, true, { kMono, kStereo, kMono } },

        // Refused requests: the processor keeps, or moves to, the nearest layout it supports.
        { "mono in, stereo out", { kMono, kStereo }, { kStereo }, false, { kStereo, kStereo, kStereo } },
        { "stereo in, mono out", { kStereo, kStereo }, { kMono }, false, { kMono, kStereo, kMono } },
        { "three-channel main", { k30Cine, kStereo }, { k30Cine }, false, { kStereo, kStereo, kStereo } },
        { "three-channel side-chain", { kStereo, k30Cine }, { kStereo }, false, { kStereo, kStereo, kStereo } },
        { "two channels other than left/right", { kStereoSurround, kStereo }, { kStereoSurround }, false,
          { kStereo, kStereo, kStereo } },
        { "no input bus", {}, { kStereo }, false, { kStereo, kStereo, kStereo } },
        { "main buses only", { kMono }, { kMono }, false, { kMono, kStereo, kMono } },
        { "a bus too many", { kStereo, kStereo, kStereo }, { kStereo }, false, { kStereo, kStereo, kStereo } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ": in " + describe (c.inputs) + ", out " + describe (c.outputs));

        Vst3PluginHost fresh (module);
        std::string error;
        ASSERT_TRUE (fresh.create (error)) << error;

        const auto result = fresh.setBusArrangements (c.inputs, c.outputs);
        EXPECT_EQ (result == Steinberg::kResultTrue, c.accepted) << "result " << result;
        expectReported (reportedBy (fresh), c.after);

        // Whatever was answered, the instance streams audio in what it reports.
        const auto stats = processAFewBlocks (fresh);
        EXPECT_EQ (stats.failedBlocks, 0);
        EXPECT_TRUE (stats.allFinite);
        EXPECT_EQ (fresh.channelCount (Vst::kOutput, 0), getChannelCount (c.after.mainOut));
    }
}

TEST_F (BusLayouts, RefusedRequestMovesToTheNearestSupportedLayout)
{
    // As VST3 asks: the answer is kResultFalse and the processor adapts; the
    // host reads the arrangements back. A refused bus takes the nearest
    // layout the processor supports (the one closest to its default); the
    // other buses keep theirs.
    const auto isSupported = [] (const Reported& r)
    {
        return r.mainIn == r.mainOut && (r.mainOut == kMono || r.mainOut == kStereo)
               && (r.sideChain == kMono || r.sideChain == kStereo);
    };

    ASSERT_EQ (host->setBusArrangements ({ kMono, kMono }, { kMono }), Steinberg::kResultTrue);

    EXPECT_NE (host->setBusArrangements ({ kMono, k30Cine }, { kMono }), Steinberg::kResultTrue);
    expectReported (reportedBy (*host), { kMono, kStereo, kMono });
    EXPECT_TRUE (isSupported (reportedBy (*host)));

    EXPECT_NE (host->setBusArrangements ({ k30Cine, kMono }, { k30Cine }), Steinberg::kResultTrue);
    expectReported (reportedBy (*host), { kStereo, kMono, kStereo });
    EXPECT_TRUE (isSupported (reportedBy (*host)));

    const auto stats = processAFewBlocks (*host);
    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_TRUE (stats.allFinite);
}

TEST_F (BusLayouts, SideChainCanBeSwitchedOffAndOn)
{
    ASSERT_EQ (host->setBusArrangements ({ kMono, kMono }, { kMono }), Steinberg::kResultTrue);
    EXPECT_TRUE (host->activateBus (Vst::kInput, 1, false));
    EXPECT_EQ (host->busArrangement (Vst::kInput, 1), kMono) << "a switched-off bus reports its last layout";

    ASSERT_TRUE (host->startProcessing (48000.0, 512));
    EXPECT_EQ (host->channelCount (Vst::kInput, 0), 1);
    EXPECT_EQ (host->channelCount (Vst::kInput, 1), 0) << "a host passes no side-chain buffers";
    EXPECT_EQ (host->channelCount (Vst::kOutput, 0), 1);

    auto stats = runBlocks (*host, 50, 512, sineSource (1000.0, 0.5, 48000.0), 25);
    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms(), 0.001);
    EXPECT_LT (stats.peak, 4.0);
    host->stopProcessing();

    // Buses change only while inactive; back on, the side-chain gets buffers again.
    EXPECT_TRUE (host->activateBus (Vst::kInput, 1, true));
    ASSERT_TRUE (host->startProcessing (48000.0, 512));
    EXPECT_EQ (host->channelCount (Vst::kInput, 1), 1);
    stats = runBlocks (*host, 10, 512, sineSource (1000.0, 0.5, 48000.0));
    EXPECT_EQ (stats.failedBlocks, 0);
    EXPECT_TRUE (stats.allFinite);
    host->stopProcessing();
}

TEST_F (BusLayouts, NoArrangementChangeWhileActive)
{
    ASSERT_TRUE (host->startProcessing (48000.0, 512));
    EXPECT_NE (host->setBusArrangements ({ kMono, kMono }, { kMono }), Steinberg::kResultTrue);
    EXPECT_EQ (host->busArrangement (Vst::kOutput, 0), kStereo);
    host->stopProcessing();
}

} // namespace vornhost
