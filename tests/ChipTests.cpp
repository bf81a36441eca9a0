/*
 * Tests the stereo-link and side-chain chips: how their width follows their height, how clicks on
 * a segment, the label or the icon change the parameter with one host gesture each, and how host
 * changes and the processor's side-chain level and arriving flag move the segments, tooltips,
 * flash and dot colour. The Chips fixture builds a fresh processor and both chips the way the
 * editor builds them, with the side-chain chip reading the processor's two atomics through
 * lambdas. Level and flag changes reach that chip only when SidechainChipTestAccess::tick runs.
 * The last test sends real side-chain audio through processBlock, so the chip sees what the engine
 * measured.
 */
#include "PresetBarTestSupport.h"
#include "PresetTestSupport.h"

#include "editor/LinkChip.h"
#include "editor/SidechainChip.h"

#include <cmath>
#include <memory>

namespace
{
using vorn::LinkChip;
using vorn::SidechainChip;
using vorn::SidechainChipTestAccess;

// The link chip is handed these two texts. The side-chain texts below are what the side-chain chip
// is expected to produce by itself.
const juce::String linkOnText = "Stereo link: ON. The two units work as a stereo pair: turn a control on either unit and the "
                                "other follows, and the detectors are linked so the image holds.";
const juce::String linkOffText = "Stereo link: OFF. The two units are independent (dual mono), like two separate boxes. "
                                 "Switching it on copies the top unit's settings onto the bottom unit.";
const juce::String scOffText = "Side-chain: OFF. The compressor listens to its own input. Click EXT to key it from your DAW's side-chain.";
const juce::String scExternalText = "Side-chain: EXTERNAL. The compressor listens to the side-chain input your DAW sends to this "
                                    "plugin (amber dot = no side-chain signal arriving, green = key signal arriving; it flashes "
                                    "brighter on each hit).";

// Each test gets its own processor and chips, so parameter values and side-chain atomics never
// carry over from one test to the next.
class Chips : public presettest::PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        processor = std::make_unique<VornClampAudioProcessor>();
        auto& p = *processor;
        // All three switches are put at 0 so that every test starts with both chips off.
        for (auto* id : { "stereoLink", "imageLink", "scExternal" })
            p.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
        // Built as the editor builds them.
        sidechain = std::make_unique<SidechainChip> (
            *p.apvts.getParameter ("scExternal"), [&p] { return p.scLevelDb.load (std::memory_order_relaxed); },
            [&p] { return p.scActive.load (std::memory_order_relaxed); });
        link = std::make_unique<LinkChip> (*p.apvts.getParameter ("stereoLink"), linkOnText, linkOffText);
        // Both chips are 49 high, the height spotOn and dotBody place their points for. The width
        // comes from widthFor so the segments sit where spotOn expects them.
        sidechain->setSize (SidechainChip::widthFor (49), 49);
        link->setSize (LinkChip::widthFor (49), 49);
    }

    void TearDown() override
    {
        // The chips go first because they hold a parameter reference and lambdas that point into
        // the processor.
        link.reset();
        sidechain.reset();
        processor.reset();
        PresetFolderTest::TearDown();
    }

    // Normalised parameter value, so an on/off switch reads exactly 0.0 or 1.0.
    float value (const char* id) { return processor->apvts.getParameter (id)->getValue(); }

    std::unique_ptr<VornClampAudioProcessor> processor;
    std::unique_ptr<SidechainChip> sidechain;
    std::unique_ptr<LinkChip> link;
};

// Pins the width each height gives. A zero height gives a zero width.
TEST (ChipWidth, FollowsTheHeight)
{
    EXPECT_EQ (SidechainChip::widthFor (49), 314);
    EXPECT_EQ (LinkChip::widthFor (49), 338);
    EXPECT_EQ (SidechainChip::widthFor (0), 0);
    EXPECT_EQ (LinkChip::widthFor (20), 138);
}

TEST_F (Chips, StartFromTheParametersWithTheirTooltips)
{
    // A chip built while its parameter is already on starts on, with the ON tooltip. The parameter
    // is then set back so the fixture chips are off for the rest of the test.
    processor->apvts.getParameter ("stereoLink")->setValueNotifyingHost (1.0f);
    LinkChip linked (*processor->apvts.getParameter ("stereoLink"), linkOnText, linkOffText);
    EXPECT_TRUE (linked.on);
    EXPECT_EQ (linked.getTooltip(), linkOnText);
    processor->apvts.getParameter ("stereoLink")->setValueNotifyingHost (0.0f);

    EXPECT_FALSE (link->on);
    EXPECT_FALSE (sidechain->on);
    EXPECT_EQ (link->getTooltip(), linkOffText);
    EXPECT_EQ (sidechain->getTooltip(), scOffText);
    EXPECT_EQ (link->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// Where a click lands, in the chip's own pixels at 49 high.
enum class Spot { offSegment, onSegment, label, icon };

juce::Point<float> spotOn (juce::Component& chip, Spot spot)
{
    // u scales the chip's 38-high design units to 49 pixels. For the 314-wide side-chain chip: onX
    // = 314 - 51u = 248.24 and offX = 186.34, so the off click lands near x 216.0, the on click
    // near 277.9 and the label click near 156.3. The icon click is at the centre of the left
    // 49-pixel square.
    const float u = 49.0f / 38.0f, W = (float) chip.getWidth();
    const float onX = W - 51.0f * u, offX = onX - 48.0f * u;
    switch (spot)
    {
        case Spot::offSegment: return { offX + 23.0f * u, 24.5f };
        case Spot::onSegment:  return { onX + 23.0f * u, 24.5f };
        case Spot::label:      return { offX - 30.0f, 24.5f };
        case Spot::icon:       return { 24.5f, 24.5f };
    }
    return {};
}

TEST_F (Chips, ClicksSelectSegmentsOrToggleWithOneGestureEach)
{
    // Clicking the segment that is already selected changes nothing and starts no gesture.
    // Clicking the other segment, the label or the icon sets the new state inside exactly one
    // begin/end pair.
    struct Case { bool startOn; Spot spot; bool endOn; int gestures; };
    const Case cases[] = {
        { false, Spot::offSegment, false, 0 }, { false, Spot::onSegment, true, 1 }, { true, Spot::onSegment, true, 0 },
        { true, Spot::offSegment, false, 1 },  { false, Spot::label, true, 1 },     { true, Spot::label, false, 1 },
        { false, Spot::icon, true, 1 },        { true, Spot::icon, false, 1 },
    };

    struct Target { juce::Component* chip; const char* id; const juce::String* onTip; const juce::String* offTip; };
    for (auto target : { Target { link.get(), "stereoLink", &linkOnText, &linkOffText },
                         Target { sidechain.get(), "scExternal", &scExternalText, &scOffText } })
    {
        for (const auto& c : cases)
        {
            auto* parameter = processor->apvts.getParameter (target.id);
            // Every case sets its own start value, because the cases run one after another on the
            // same chip.
            parameter->setValueNotifyingHost (c.startOn ? 1.0f : 0.0f);

            // The counter is made after the start value is set, so it counts only the click's
            // gestures.
            bartest::GestureCounter host (*processor);
            bartest::click (*target.chip, spotOn (*target.chip, c.spot));

            const auto trace = juce::String (target.id) + " from " + (c.startOn ? "on" : "off") + " spot " + juce::String ((int) c.spot);
            EXPECT_EQ (value (target.id), c.endOn ? 1.0f : 0.0f) << trace;
            EXPECT_EQ (host.begins, c.gestures) << trace;
            EXPECT_EQ (host.ends, c.gestures) << trace;
            if (c.gestures > 0)
            {
                // The gesture must name this parameter's index. After a change, the tooltip must
                // match the new state.
                EXPECT_EQ (host.lastIndex, parameter->getParameterIndex()) << trace;
                EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (target.chip)->getTooltip(),
                           c.endOn ? *target.onTip : *target.offTip) << trace;
            }
        }
    }
}

TEST_F (Chips, ReleaseOutsideTheChipDoesNothing)
{
    // One counter spans both chips, so zero begins means none of the six presses started a gesture
    // on either chip.
    bartest::GestureCounter host (*processor);
    for (juce::Component* chip : { (juce::Component*) link.get(), (juce::Component*) sidechain.get() })
    {
        const auto onSpot = spotOn (*chip, Spot::onSegment);
        // y = 49 is one row past the bottom of a 49-high chip. The next two releases fall just
        // past the right edge and the left edge.
        bartest::pressAndRelease (*chip, onSpot, { onSpot.x, 49.0f });
        bartest::pressAndRelease (*chip, onSpot, { (float) chip->getWidth() + 0.2f, 10.0f });
        bartest::pressAndRelease (*chip, onSpot, { -0.6f, 10.0f });
    }
    EXPECT_EQ (host.begins, 0);
    EXPECT_FALSE (link->on);
    EXPECT_FALSE (sidechain->on);
}

TEST_F (Chips, GapBeforeTheExtSegmentToggles)
{
    // At 314 x 49 the EXT segment starts at x = 248.2368.
    processor->apvts.getParameter ("scExternal")->setValueNotifyingHost (1.0f);
    // 248.2 is just left of where the EXT segment starts, in the gap. Clicking there toggles, so
    // on becomes off.
    bartest::click (*sidechain, juce::Point<float> (248.2f, 24.5f));
    EXPECT_FALSE (sidechain->on) << "the gap toggles";
    // 248.3 is inside the EXT segment, so the click selects on.
    bartest::click (*sidechain, juce::Point<float> (248.3f, 24.5f));
    EXPECT_TRUE (sidechain->on) << "inside the EXT segment";
}

TEST_F (Chips, HostChangesMoveTheSegmentsAndTheTooltipsAsDescribed)
{
    processor->apvts.getParameter ("stereoLink")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (link->on);
    EXPECT_EQ (link->getTooltip(), linkOnText);

    processor->apvts.getParameter ("scExternal")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (sidechain->on);
    // The segment follows the host change at once. The tooltip stays on the OFF text.
    EXPECT_EQ (sidechain->getTooltip(), scOffText) << "follows at the next change of the arriving flag";

    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_EQ (sidechain->getTooltip(), scOffText) << "no change of the flag yet";
    // Flipping the arriving flag lets the next tick switch the tooltip to the EXTERNAL text.
    processor->scActive = true;
    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_EQ (sidechain->getTooltip(), scExternalText);
}

TEST_F (Chips, FlashJumpsToTheKeyLevelAndFallsFifteenPercentPerTick)
{
    // -36 dB gives 0.5. The expectations here and in the last test (-20 dB gives 40/48, -12 dB
    // gives 1) all lie on (dB + 60) / 48, capped at 1.
    processor->scLevelDb = -36.0f;
    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_FLOAT_EQ (sidechain->flash, 0.5f);

    // At -100 dB the key level never rises above the falling flash, so each tick multiplies it by
    // 0.85: 0.5, then 0.425, then 0.36125, and so on.
    processor->scLevelDb = -100.0f;
    float expected = 0.5f;
    for (int n = 1; n <= 10; ++n)
    {
        SidechainChipTestAccess::tick (*sidechain);
        expected *= 0.85f;
        EXPECT_FLOAT_EQ (sidechain->flash, expected) << n;
    }

    processor->scLevelDb = 0.0f;
    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_FLOAT_EQ (sidechain->flash, 1.0f) << "-12 dB and above give full strength";
    // Twelve ticks have run (1 + 10 + 1), and phase is 12 × 0.12, so phase grows by 0.12 per tick
    // whatever the level.
    EXPECT_NEAR (sidechain->phase, 12 * 0.12, 1e-12);
}

TEST_F (Chips, EmptyFunctionsShowNoFlashAndNoKey)
{
    // With both callbacks empty, the chip shows no flash and no key even though the processor
    // reports full level and an arriving key.
    SidechainChip bare (*processor->apvts.getParameter ("scExternal"), {}, {});
    processor->scLevelDb = 0.0f;
    processor->scActive = true;
    SidechainChipTestAccess::tick (bare, 3);
    EXPECT_EQ (bare.flash, 0.0f);
    EXPECT_FALSE (bare.signalShown);
}

// The dot's body colour, below its highlight.
juce::Colour dotBody (SidechainChip& chip)
{
    // d is 4.2 design units scaled to 49 pixels, about 5.42. The sample row is round(24.5 + 2.98)
    // = 27, taken in column 24, at the centre of the icon.
    const auto image = bartest::snapshot (chip);
    const float d = 4.2f * 49.0f / 38.0f;
    return image.getPixelAt (24, juce::roundToInt (24.5f + 0.55f * d));
}

TEST_F (Chips, DotIsGreyAmberOrGreen)
{
    // Switched off, the dot is grey, within 3 of each listed channel value.
    const auto off = dotBody (*sidechain);
    EXPECT_NEAR (off.getRed(), 0x2a, 3);
    EXPECT_NEAR (off.getGreen(), 0x33, 3);
    EXPECT_NEAR (off.getBlue(), 0x3c, 3);

    processor->apvts.getParameter ("scExternal")->setValueNotifyingHost (1.0f);
    // External but with no key arriving, the dot is amber: red above green, and green above blue,
    // by more than 20 each.
    SidechainChipTestAccess::tick (*sidechain);
    const auto waiting = dotBody (*sidechain);
    EXPECT_GT (waiting.getRed(), waiting.getGreen() + 20);
    EXPECT_GT (waiting.getGreen(), waiting.getBlue() + 20);

    processor->scLevelDb = -20.0f;
    // With a key arriving, green leads red by more than 60 and blue by more than 40.
    processor->scActive = true;
    SidechainChipTestAccess::tick (*sidechain);
    const auto key = dotBody (*sidechain);
    EXPECT_GT (key.getGreen(), key.getRed() + 60);
    EXPECT_GT (key.getGreen(), key.getBlue() + 40);
}
} // namespace

namespace
{
// Side-chain blocks through the processor, as the host delivers them.
void feedKey (VornClampAudioProcessor& p, float peak, int blocks)
{
    // Channels 0 and 1 are the main bus and stay silent. Channels 2 and 3 carry the key,
    // alternating +peak and -peak so that each block's peak is exactly peak.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, 512);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int ch = 2; ch < 4; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, i % 2 == 0 ? peak : -peak);
        p.processBlock (buffer, midi);
    }
}

TEST_F (Chips, KeyArrivingThroughTheProcessorTurnsTheDotGreen)
{
    // Prepared at 48 kHz with 512-sample blocks, matching the blocks feedKey sends.
    processor->prepareToPlay (48000.0, 512);
    // The chip is switched to external by a click, as a user would do it.
    bartest::click (*sidechain, spotOn (*sidechain, Spot::onSegment));
    ASSERT_TRUE (sidechain->on);

    // A peak of 0.1 is -20 dB, which should give a flash of 40/48.
    feedKey (*processor, 0.1f, 1); // -20 dB
    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_TRUE (sidechain->signalShown);
    EXPECT_NEAR (sidechain->flash, 40.0f / 48.0f, 1e-3f);
    EXPECT_EQ (sidechain->getTooltip(), scExternalText);
    const auto key = dotBody (*sidechain);
    EXPECT_GT (key.getGreen(), key.getRed() + 60);

    // Two seconds of silence on the key: back to the amber pulse.
    feedKey (*processor, 0.0f, 190);
    // 190 blocks × 512 = 97280 silent samples, past the 96000-sample (two-second) hold at 48 kHz,
    // so the key is no longer shown as arriving.
    SidechainChipTestAccess::tick (*sidechain);
    EXPECT_FALSE (sidechain->signalShown);
    const auto waiting = dotBody (*sidechain);
    EXPECT_GT (waiting.getRed(), waiting.getGreen() + 20);
    processor->releaseResources();
}
} // namespace
