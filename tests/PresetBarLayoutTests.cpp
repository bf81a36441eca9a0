/*
 * Checks where the preset bar places its zones and chip slots for a given size, and what it draws.
 * The tests read zone rectangles and chip bounds, and compare rendered snapshots pixel by pixel.
 * Sizes scale with the bar height through s = height / 54, so at the 70-pixel design height s ≈
 * 1.296. Several tests set the shown fields, hover zone or pressed zone directly before a
 * snapshot, with no mouse input. differingArea reduces two renders to the box of pixels that
 * changed.
 */
#include "PresetBarTestSupport.h"
#include "PresetTestSupport.h"

#include "editor/LinkChip.h"
#include "editor/SidechainChip.h"
#include "presets/PanelStyle.h"
#include "presets/PresetBar.h"

#include <memory>

namespace
{
using presettest::PresetFolderTest;

class PresetBarLayout : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        processor = std::make_unique<VornClampAudioProcessor>();
        bar = std::make_unique<vorn::PresetBar> (processor->presets);
    }

    void TearDown() override
    {
        bar.reset();
        processor.reset();
        PresetFolderTest::TearDown();
    }

    std::unique_ptr<VornClampAudioProcessor> processor;
    std::unique_ptr<vorn::PresetBar> bar;
};

TEST_F (PresetBarLayout, DesignSizeGivesTheWorkedZonesAndChipSlots)
{
    juce::Component left, right;
    // Each width function receives the chip height and returns a width only for 49. So the 314 and
    // 338 slots also prove the bar asks at height 49.
    bar->setLeftChip (&left, [] (int h) { return h == 49 ? 314 : 0; });
    bar->setRightChip (&right, [] (int h) { return h == 49 ? 338 : 0; });

    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, 2800, 70));
    EXPECT_EQ (bar->prevZone, juce::Rectangle<int> (1074, 8, 57, 54));
    EXPECT_EQ (bar->nameZone, juce::Rectangle<int> (1141, 11, 519, 49));
    EXPECT_EQ (bar->nextZone, juce::Rectangle<int> (1671, 8, 57, 54));
    EXPECT_EQ (bar->saveZone, juce::Rectangle<int> (1756, 13, 130, 44));
    EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (2428, 10, 338, 49));

    // The left chip follows the measured title, 26s after its end.
    const float s = 70.0f / 54.0f;
    const float title = juce::GlyphArrangement::getStringBounds (vorn::font (12.5f * s, true, 0.3f), "VORNCLAMP").getWidth();
    EXPECT_GT (title, 60.0f);
    // With s ≈ 1.296, the chip's x is round(33.7 + 51.9 + title width). The title width depends on
    // the font, so the test measures it instead of fixing a number.
    EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (juce::roundToInt (26.0f * s + (40.0f * s + title)), 10, 314, 49));
    EXPECT_TRUE (left.isVisible());
    EXPECT_EQ (left.getParentComponent(), bar.get());
}

TEST_F (PresetBarLayout, ChipSlotsWithoutWidthFunctionOrChip)
{
    juce::Component right;
    bar->setRightChip (&right, {});
    // Without a width function the chip gets width 294, so x = 2800 − 34 − 294 = 2472.
    EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (2800 - 34 - 294, 10, 294, 49));

    // A null chip leaves its slot out; the other chip is not disturbed.
    bar->setLeftChip (nullptr, [] (int) { return 100; });
    EXPECT_EQ (bar->leftChip, nullptr);
    EXPECT_EQ (right.getBounds().getWidth(), 294);
}

TEST_F (PresetBarLayout, OtherSizesScaleFromTheHeightAndNeverGoNegative)
{
    struct Case { int w, h; };
    // The cases are half size, a small bar, a 3-pixel width and zero size. No zone may get a
    // negative width or height.
    for (auto c : { Case { 1400, 35 }, Case { 200, 20 }, Case { 3, 70 }, Case { 0, 0 } })
    {
        bar->setSize (c.w, c.h);
        for (auto zone : { bar->prevZone, bar->nameZone, bar->nextZone, bar->saveZone })
        {
            EXPECT_GE (zone.getWidth(), 0) << c.w << "x" << c.h;
            EXPECT_GE (zone.getHeight(), 0) << c.w << "x" << c.h;
        }
        // A snapshot is taken only for a non-empty bar, since rendering needs a positive size.
        if (c.w > 0 && c.h > 0)
        {
            EXPECT_NO_FATAL_FAILURE (bartest::snapshot (*bar));
        }
    }

    bar->setSize (1400, 35);
    // At height 35 the name zone is 35 − round(16·35/54) = 35 − round(10.37) = 25 pixels tall.
    EXPECT_EQ (bar->nameZone.getHeight(), 35 - juce::roundToInt (16.0f * 35.0f / 54.0f));
}

// Pixels that differ between two renders of the same size.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

TEST_F (PresetBarLayout, ModifiedDotSitsAfterTheNameOrInsideTheNameArea)
{
    const float s = 70.0f / 54.0f;
    // The name zone's right edge is 1141 + 519 = 1660. Subtracting 46s ≈ 59.6 gives about 1600.4,
    // the right limit of the name area.
    const float nameAreaRight = (float) bar->nameZone.getRight() - 24.0f * s - 22.0f * s;

    struct Case { const char* name; bool longName; };
    for (auto c : { Case { "Init", false }, Case { "An unusually long preset name that cannot fit into the pill at all", true } })
    {
        bar->shownName = c.name;
        bar->shownCategory = "Drums";
        bar->shownModified = false;
        const auto plain = bartest::snapshot (*bar);
        bar->shownModified = true;
        // The two renders differ only in the mark, so the changed pixels are the dot: about 6s ≈
        // 7.8 wide, centred on the name zone's vertical centre and filled with the accent colour.
        const auto marked = bartest::snapshot (*bar);

        const auto dot = differingArea (plain, marked);
        ASSERT_FALSE (dot.isEmpty()) << c.name;
        EXPECT_NEAR (dot.getWidth(), 6.0f * s, 2.0f) << c.name;
        EXPECT_NEAR (dot.getCentreY(), bar->nameZone.toFloat().getCentreY(), 1.0f) << c.name;

        const auto centre = marked.getPixelAt (dot.getCentreX(), dot.getCentreY());
        EXPECT_EQ (centre.getARGB(), vorn::accent.getARGB()) << c.name;

        // When the name fits, the dot sits more than 100 pixels left of that limit. When the name
        // is too long for the pill, the dot is pinned 4s ≈ 5.2 inside the limit, at about 1595.2.
        if (c.longName)
            EXPECT_NEAR (dot.toFloat().getCentreX(), nameAreaRight - 4.0f * s, 1.0f);
        else
            EXPECT_LT (dot.toFloat().getCentreX(), nameAreaRight - 100.0f);
    }
}

TEST_F (PresetBarLayout, SaveButtonDrawsItsFourStates)
{
    // The probe is 14 pixels inside the save zone's left edge at its vertical centre. The pixel 12
    // pixels past the zone's right edge gives the background.
    const auto probe = juce::Point<int> (bar->saveZone.getX() + 14, bar->saveZone.getCentreY());
    const auto outside = juce::Point<int> (bar->saveZone.getRight() + 12, probe.y);

    struct Case { int hover, press; float fillAlpha; };
    // Expected fill alpha: 0 when idle, 0.12 when only hovered, 0.25 when pressed, hovered or not.
    // Both hover and press use zone number 2.
    for (auto c : { Case { -1, -1, 0.0f }, Case { 2, -1, 0.12f }, Case { -1, 2, 0.25f }, Case { 2, 2, 0.25f } })
    {
        bar->hoverZone = c.hover;
        bar->pressedZone = c.press;
        const auto image = bartest::snapshot (*bar);
        const auto background = image.getPixelAt (outside.x, outside.y);
        // The expected colour is the background overlaid with the accent at that alpha, allowing 3
        // per channel.
        const auto expected = background.overlaidWith (vorn::accent.withAlpha (c.fillAlpha));
        const auto got = image.getPixelAt (probe.x, probe.y);
        EXPECT_NEAR (got.getRed(), expected.getRed(), 3) << c.hover << " " << c.press;
        EXPECT_NEAR (got.getGreen(), expected.getGreen(), 3) << c.hover << " " << c.press;
        EXPECT_NEAR (got.getBlue(), expected.getBlue(), 3) << c.hover << " " << c.press;
    }
}

TEST_F (PresetBarLayout, PressedArrowMovesDownAndPressedPillDrawsNothingNew)
{
    const auto rest = bartest::snapshot (*bar);

    bar->pressedZone = vorn::PresetBar::namePill;
    // Pressing the pill changes no pixel at all.
    EXPECT_TRUE (differingArea (rest, bartest::snapshot (*bar)).isEmpty());

    bar->pressedZone = vorn::PresetBar::prevArrow;
    // A pressed prev arrow redraws shifted, and every changed pixel stays inside prevZone.
    const auto moved = differingArea (rest, bartest::snapshot (*bar));
    EXPECT_TRUE (bar->prevZone.contains (moved));
    EXPECT_FALSE (moved.isEmpty());
}

TEST_F (PresetBarLayout, PollShowsTheCurrentEntry)
{
    EXPECT_EQ (bar->shownName, "Init");
    EXPECT_EQ (bar->shownCategory, "Init");
    EXPECT_FALSE (bar->shownModified);

    // Index 2 has id 3, which falls in the Drums range of 2 to 9.
    processor->presets.currentIndex = 2;
    vorn::PresetBarTestAccess::poll (*bar);
    EXPECT_EQ (bar->shownName, processor->presets.entries[2].name);
    EXPECT_EQ (bar->shownCategory, "Drums");
}

// The bar as the editor shows it, written out to be looked at: a user preset
// current and modified, external side-chain on with a key arriving.
TEST_F (PresetBarLayout, RenderWithChipsUserPresetModifiedAndKeyArriving)
{
    auto& p = *processor;
    vorn::SidechainChip sidechain (*p.apvts.getParameter ("scExternal"), [&p] { return p.scLevelDb.load(); },
                                   [&p] { return p.scActive.load(); });
    vorn::LinkChip link (*p.apvts.getParameter ("stereoLink"), "on", "off");
    // The bar holds these stack chips by pointer, together with their own width functions.
    bar->setLeftChip (&sidechain, vorn::SidechainChip::widthFor);
    bar->setRightChip (&link, vorn::LinkChip::widthFor);

    p.presets.saveUser ("Parallel Drum Smash");
    presettest::setPlain (p, "ratio_1", 5.0f);
    p.apvts.getParameter ("scExternal")->setValueNotifyingHost (1.0f);
    p.apvts.getParameter ("stereoLink")->setValueNotifyingHost (1.0f);
    p.scLevelDb = -18.0f;
    p.scActive = true;
    // The release at (−5, −5) lies outside the chip, so scExternal stays on.
    sidechain.mouseUp (bartest::mouseAt (sidechain, { -5.0f, -5.0f }, false)); // no effect: outside
    vorn::PresetBarTestAccess::poll (*bar);
    vorn::SidechainChipTestAccess::tick (sidechain);

    EXPECT_EQ (bar->shownName, "Parallel Drum Smash");
    EXPECT_EQ (bar->shownCategory, "User");
    EXPECT_TRUE (bar->shownModified);
    EXPECT_TRUE (sidechain.signalShown);
    EXPECT_LT (sidechain.getRight(), bar->prevZone.getX());
    bartest::saveRender (bartest::snapshot (*bar), "preset-bar-user-modified");

    bar->hoverZone = vorn::PresetBar::namePill;
    bartest::saveRender (bartest::snapshot (*bar), "preset-bar-hover-pill");
    bar->hoverZone = vorn::PresetBar::saveButton;
    bar->pressedZone = vorn::PresetBar::saveButton;
    // Both parameters are turned off before the last render, so the chips draw their off state.
    p.apvts.getParameter ("scExternal")->setValueNotifyingHost (0.0f);
    p.apvts.getParameter ("stereoLink")->setValueNotifyingHost (0.0f);
    bartest::saveRender (bartest::snapshot (*bar), "preset-bar-save-pressed-chips-off");

    // The chips are locals that die when the test ends, while the fixture's bar lives until
    // TearDown, so the bar lets go of them first.
    bar->setLeftChip (nullptr, {});
    bar->setRightChip (nullptr, {});
}
} // namespace
