// The preset bar and the two chips inside the editor window.

#include "PresetBarTestSupport.h"
#include "PresetTestSupport.h"
#include "UiTestSupport.h"

#include "editor/PluginEditor.h"

#include <memory>

namespace
{
// Fixture that creates a fresh processor after the preset-folder base setup and destroys it before
// the base teardown, so the processor lives wholly inside that setup.
class BarInEditor : public presettest::PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        processor = std::make_unique<VornClampAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        PresetFolderTest::TearDown();
    }

    // The scale is written to the state tree's "uiScale" property before the editor is
    // constructed, so the editor picks it up at construction; the returned editor refers to the
    // fixture's processor.
    std::unique_ptr<VornClampAudioProcessorEditor> open (float scale)
    {
        processor->apvts.state.setProperty ("uiScale", (double) scale, nullptr);
        return std::make_unique<VornClampAudioProcessorEditor> (*processor);
    }

    std::unique_ptr<VornClampAudioProcessor> processor;
};

TEST_F (BarInEditor, BarAndChipsArePlacedAndWired)
{
    auto e = open (0.5f);
    auto& bar = e->presetBar;

    EXPECT_EQ (&bar.presets, &processor->presets);
    // Child order decides painting and hit-testing, so the bar must come directly after the
    // faceplate.
    EXPECT_EQ (e->getIndexOfChildComponent (&bar), e->getIndexOfChildComponent (&e->faceplate) + 1) << "above the faceplate";
    // The bar keeps its design-size bounds and is shrunk by a transform, so at scale 0.5 it covers
    // 1400 by 35 window pixels.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 2800, 70));
    EXPECT_EQ (bar.getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (&bar.getLookAndFeel(), &e->laf);

    ASSERT_NE (e->sidechainChip, nullptr);
    ASSERT_NE (e->linkChip, nullptr);
    EXPECT_EQ (bar.leftChip, e->sidechainChip.get());
    EXPECT_EQ (bar.rightChip, e->linkChip.get());
    EXPECT_EQ (e->sidechainChip->getParentComponent(), &bar);
    // In the bar's own coordinates, 2428 = 2800 − 34 − 338: the right chip's width measured back
    // from the bar's right end with a 34-pixel margin.
    EXPECT_EQ (e->linkChip->getBounds(), juce::Rectangle<int> (2428, 10, 338, 49));
    EXPECT_EQ (e->sidechainChip->getBounds().getWidth(), 314);
    EXPECT_LT (e->sidechainChip->getRight(), bar.prevZone.getX());
    EXPECT_TRUE (e->linkChip->getTooltip().startsWith (e->linkChip->on ? "Stereo link: ON." : "Stereo link: OFF."));
}

TEST_F (BarInEditor, UserClicksThroughTheScaledWindow)
{
    auto e = open (0.5f);
    uitest::Mouse mouse (*e);
    ASSERT_TRUE (mouse.ok());
    auto& p = *processor;
    // The parameter is forced off first, so the click below has to turn it on.
    p.apvts.getParameter ("stereoLink")->setValueNotifyingHost (0.0f);

    // The link chip's ON segment, in window pixels at half size.
    const auto onSegment = e->getLocalPoint (e->linkChip.get(), juce::Point<float> (338.0f - 28.4f * 49.0f / 38.0f, 24.5f));
    // The point is in chip coordinates: x = 338 − 28.4·49/38 ≈ 301.4, near the chip's right end,
    // and y = 24.5, half the chip height. getLocalPoint maps it through the bar's 0.5 transform
    // into window pixels. The host view starts counting here, so the click must give exactly one
    // gesture begin and one end.
    uitest::HostView host (p);
    mouse.move (onSegment);
    mouse.click (onSegment);
    EXPECT_GT (p.apvts.getParameter ("stereoLink")->getValue(), 0.5f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // The next arrow, drawn at half size in the window's top 35 pixels.
    const auto next = e->getLocalPoint (&e->presetBar, e->presetBar.nextZone.getCentre().toFloat());
    // nextZone (1671, 8, 57, 54) has its centre at (1699, 35) in bar pixels, which becomes (849.5,
    // 17.5) in the window at half size.
    EXPECT_LT (next.y, 35.0f);
    mouse.move (next);
    mouse.click (next);
    EXPECT_EQ (p.presets.currentIndex, 1);
    EXPECT_EQ (e->presetBar.shownName, p.presets.entries[1].name);
}

TEST_F (BarInEditor, RendersTheWholeWindowWithTheBar)
{
    auto& p = *processor;
    // Changing release_1 after the user save marks the preset as modified. The external
    // side-chain, with a level and activity set, gives the chip a signal to draw.
    p.presets.saveUser ("Parallel Drum Smash");
    presettest::setPlain (p, "release_1", 8.0f);
    p.apvts.getParameter ("scExternal")->setValueNotifyingHost (1.0f);
    p.scLevelDb = -18.0f;
    p.scActive = true;

    for (float s : { 0.5f, 1.0f })
    {
        auto e = open (s);
        // The chip tick and the bar poll run by hand before the snapshot, so it shows the state
        // set above.
        vorn::SidechainChipTestAccess::tick (*e->sidechainChip);
        vorn::PresetBarTestAccess::poll (e->presetBar);
        EXPECT_TRUE (e->presetBar.shownModified);
        const auto image = bartest::snapshot (*e);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (2800.0f * s));
        // juce::String (s, 2) writes the scale with two decimals, so each scale gets its own file
        // name.
        bartest::saveRender (image, "editor-with-preset-bar-" + juce::String (s, 2));
    }

    // The pop-ups in the editor's look-and-feel.
    auto e = open (1.0f);
    auto& modal = *juce::ModalComponentManager::getInstance();
    bartest::click (e->presetBar, e->presetBar.saveZone);
    ASSERT_NE (e->presetBar.saveDialog, nullptr);
    EXPECT_EQ (&e->presetBar.saveDialog->getLookAndFeel(), &e->laf);
    bartest::saveRender (bartest::snapshot (*e->presetBar.saveDialog), "save-dialog");
    // Escape goes through the dialog window's peer as a real key press. The dialog closes
    // asynchronously, so the test pumps until the bar's pointer is null.
    e->presetBar.saveDialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (bartest::pumpUntil ([&] { return e->presetBar.saveDialog == nullptr; }));

    bartest::click (e->presetBar, e->presetBar.nameZone);
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* menuWindow = modal.getModalComponent (0);
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &e->laf);
    bartest::saveRender (bartest::snapshot (*menuWindow), "preset-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (bartest::pumpUntil ([&] { return modal.getNumModalComponents() == 0; }));
    // The user preset saved at the start is the last entry, and it stays current after the menu is
    // dismissed.
    EXPECT_EQ (p.presets.currentIndex, p.presets.entries.size() - 1) << "dismissing changes nothing";
}

// Picks the first item of the open menu with the keyboard, as a user can.
void chooseFirstMenuItem()
{
    auto* menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (menuWindow, nullptr);
    ASSERT_NE (menuWindow->getPeer(), nullptr);
    // Down moves the highlight to the first item that can be picked, and Return chooses it. The
    // tests below expect that item to be Init.
    menuWindow->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The test first waits for the menu to leave the modal stack; the short dispatch loop then
    // lets the result callback arrive.
    ASSERT_TRUE (bartest::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the result callback follows asynchronously
}

TEST_F (BarInEditor, ChoosingFromTheOpenMenuLoadsThePreset)
{
    auto e = open (0.5f);
    processor->presets.load (5);
    bartest::click (e->presetBar, e->presetBar.nameZone);
    chooseFirstMenuItem();
    EXPECT_EQ (processor->presets.currentIndex, 0);
    EXPECT_EQ (e->presetBar.shownName, "Init");
}

TEST_F (BarInEditor, MenuResultAfterTheWindowClosedDoesNothing)
{
    auto e = open (0.5f);
    processor->presets.load (5);
    bartest::click (e->presetBar, e->presetBar.nameZone);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    // The editor, and the bar with it, is destroyed while the menu is still open. A pick made
    // afterwards must not reach the destroyed bar, so the preset stays at index 5.
    e.reset();

    chooseFirstMenuItem();
    EXPECT_EQ (processor->presets.currentIndex, 5);
}
} // namespace
