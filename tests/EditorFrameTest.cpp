// The editor window: its persisted scale, the two transforms that map the
// design space onto the window, its limits, look-and-feel, images and clock,
// and renders of the whole window.

#include "UiTestSupport.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <limits>

// Steps the editor's 16 ms timer with a chosen monotonic time.
struct EditorClockAccess
{
    // Passes advanceTimer a time this far past the last one it saw, so a test chooses the step
    // directly instead of waiting for the real clock.
    static void tickAfter (VornClampAudioProcessorEditor& e, double elapsedMs)
    {
        e.advanceTimer (e.lastTimerMs + elapsedMs);
    }

    // Reports 0 when the timer is stopped, so a stopped timer can't pass as a running one.
    static int timerInterval (VornClampAudioProcessorEditor& e)
    {
        return e.isTimerRunning() ? e.getTimerInterval() : 0;
    }
};

namespace
{
using Editor = VornClampAudioProcessorEditor;

class EditorTest : public testing::Test
{
protected:
    // Each call builds a new editor on the same processor, so the window scale saved by one editor
    // is what the next one reads.
    std::unique_ptr<Editor> open() { return std::make_unique<Editor> (processor); }
    juce::ValueTree state() { return processor.apvts.state; }

    VornClampAudioProcessor processor;
};

TEST_F (EditorTest, CreateEditorGivesThePanelEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditor());
    EXPECT_NE (dynamic_cast<Editor*> (e.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorTest, OpensAtTheStoredScale)
{
    struct Case
    {
        juce::var stored;
        int width, height;
    };
    // The window is 2800 × 590 times the stored scale, limited to 0.35 to 1.0. Half heights round
    // to even: 0.75 gives 442.5 and goes to 442, 0.45 gives 265.5 and goes to 266, and 0.35 gives
    // 206.5 and goes to 206. A NaN falls back to 0.5, and the text "0.6" is read as 0.6, giving
    // 1680 × 354.
    const Case cases[] = {
        { juce::var(), 1400, 295 },                     // no property: 0.5
        { 0.2, 980, 206 },                              // limited to 0.35
        { 1.7, 2800, 590 },                             // limited to 1.0
        { 0.75, 2100, 442 },                            // 442.5 goes to the even 442
        { 0.45, 1260, 266 },                            // 265.5 goes to 266
        { 0.35, 980, 206 },
        { 1.0, 2800, 590 },
        { 0.5, 1400, 295 },
        { std::numeric_limits<double>::quiet_NaN(), 1400, 295 }, // unreadable: the default
        { "0.6", 1680, 354 },                           // as text, as a state chunk carries it
    };

    for (const auto& c : cases)
    {
        // A void var stands for a state with no uiScale property at all.
        if (c.stored.isVoid())
            state().removeProperty ("uiScale", nullptr);
        else
            state().setProperty ("uiScale", c.stored, nullptr);

        // Each case opens a fresh editor, so the size comes from the state and not from an earlier
        // window.
        auto e = open();
        EXPECT_EQ (e->getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (e->getHeight(), c.height) << c.stored.toString();

        // Opening writes nothing back.
        EXPECT_EQ (state().hasProperty ("uiScale"), ! c.stored.isVoid());
        // A value stored as text is still text after opening, so opening converts nothing in the
        // state.
        if (! c.stored.isVoid() && ! c.stored.isDouble())
        {
            EXPECT_EQ (state()["uiScale"].toString(), c.stored.toString());
        }
    }
}

// Every resize writes width / 2800 into the state, computed in float.
TEST_F (EditorTest, EveryResizeStoresTheScaleForTheNextEditor)
{
    {
        auto e = open();
        e->setSize (2100, 442);
        EXPECT_DOUBLE_EQ ((double) state()["uiScale"], 0.75);
        e->setSize (1260, 266);
        // The stored value is the float quotient, so the test compares against the same float cast
        // to double rather than 0.45.
        EXPECT_DOUBLE_EQ ((double) state()["uiScale"], (double) (1260.0f / 2800.0f));
    }
    {
        // 1260 / 2800 = 0.45 read back gives 1260 × 266, the same window the first editor was left
        // at.
        auto e = open(); // a second editor in sequence opens at the last size
        EXPECT_EQ (e->getWidth(), 1260);
        EXPECT_EQ (e->getHeight(), 266);

        // A resize to the same width is written again but changes nothing.
        e->setSize (1260, 265);
        // The stored scale comes from the width alone, so a height that is one pixel off changes
        // nothing.
        EXPECT_DOUBLE_EQ ((double) state()["uiScale"], (double) (1260.0f / 2800.0f));
    }
}

TEST_F (EditorTest, ResizableWithinLimitsAtTheFixedAspectRatio)
{
    auto e = open();
    EXPECT_TRUE (e->isResizable());
    auto* c = e->getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 980);
    EXPECT_EQ (c->getMaximumWidth(), 2800);
    EXPECT_EQ (c->getMinimumHeight(), 206);
    EXPECT_EQ (c->getMaximumHeight(), 590);
    // 2800 / 590 = 4.745762711864407, the full-size aspect ratio, held at every size.
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 4.745762711864407);

    bool hasCorner = false;
    for (auto* child : e->getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (hasCorner);

    // The user dragging the corner far out or in stays within the limits.
    e->setBoundsConstrained ({ 0, 0, 6000, 900 });
    // A drag far past the limits is cut to the maximum of 2800 × 590, and a tiny one to the
    // minimum of 980 × 206.
    EXPECT_EQ (e->getWidth(), 2800);
    EXPECT_EQ (e->getHeight(), 590);
    e->setBoundsConstrained ({ 0, 0, 100, 20 });
    EXPECT_EQ (e->getWidth(), 980);
    EXPECT_EQ (e->getHeight(), 206);
    // Constrained resizes are also stored, as the float 0.35.
    EXPECT_DOUBLE_EQ ((double) state()["uiScale"], (double) 0.35f);
}

TEST_F (EditorTest, FaceplateIsScaledBelowTheBar)
{
    for (float s : { 0.35f, 0.5f, 0.75f, 1.0f })
    {
        auto e = open();
        e->setSize (juce::roundToInt (2800.0f * s), juce::roundToInt (590.0f * s));

        // The faceplate keeps its 2800 × 520 design bounds. Scaling is done only by its transform,
        // which shrinks it by s and moves it down by the 70-unit bar, so 70 + 520 fills the
        // 590-unit height.
        EXPECT_EQ (e->faceplate.getBounds(), juce::Rectangle<int> (0, 0, 2800, 520));
        EXPECT_EQ (e->faceplate.getTransform(), juce::AffineTransform::scale (s).translated (0.0f, 70.0f * s));

        // Mapping the faceplate's bounds back into the editor checks the transform: the faceplate
        // starts at 70 s, spans the whole width, and is 520 s high.
        const auto shown = e->getLocalArea (&e->faceplate, e->faceplate.getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getY(), 70.0f * s, 1e-3f);
        EXPECT_NEAR (shown.getWidth(), (float) e->getWidth(), 1e-3f);
        EXPECT_NEAR (shown.getHeight(), 520.0f * s, 1e-3f);
    }
}

TEST_F (EditorTest, ChildrenLookAndFeelAndImages)
{
    auto e = open();
    // The editor and its faceplate share the editor's own look-and-feel object, so the colours
    // checked below reach the faceplate too.
    EXPECT_EQ (&e->getLookAndFeel(), &e->laf);
    EXPECT_EQ (&e->faceplate.getLookAndFeel(), &e->laf);

    ASSERT_GE (e->getNumChildComponents(), 2);
    // The faceplate is the first child, so it is painted beneath any other child.
    EXPECT_EQ (e->getChildComponent (0), &e->faceplate);
    EXPECT_TRUE (e->faceplate.isVisible());
    EXPECT_TRUE (e->faceplate.isOpaque());
    EXPECT_EQ (e->tooltipWindow.getParentComponent(), e.get());
    EXPECT_FALSE (e->tooltipWindow.isVisible());

    struct Img
    {
        const juce::Image& image;
        int w, h;
    };
    // The expected pixel sizes of each image the editor keeps for drawing its widgets.
    const Img images[] = { { e->knobShadow, 251, 251 }, { e->knobSkirt, 251, 251 }, { e->knobLight, 251, 251 },
                           { e->knobCap, 251, 251 },    { e->keyImage, 80, 45 },     { e->keyDarkImage, 58, 30 },
                           { e->rockerOn, 93, 129 },    { e->rockerOff, 93, 129 } };
    for (const auto& i : images)
    {
        EXPECT_EQ (i.image.getWidth(), i.w);
        EXPECT_EQ (i.image.getHeight(), i.h);
    }
    // The knobs read their four layers as one array.
    EXPECT_EQ (&e->knobSkirt, &e->knobShadow + 1);
    // The four knob layers sit next to each other as members, so the pointer CreamKnob gets to
    // knobShadow reaches all four by indexing.
    EXPECT_EQ (&e->knobCap, &e->knobShadow + 3);
}

TEST_F (EditorTest, LookAndFeelColourTable)
{
    auto e = open();
    const std::pair<int, juce::uint32> table[] = {
        { juce::BubbleComponent::backgroundColourId, 0xee111111 },
        { juce::BubbleComponent::outlineColourId, 0xffe9dcb4 },
        { juce::TooltipWindow::backgroundColourId, 0xee111111 },
        { juce::TooltipWindow::textColourId, 0xffe9dcb4 },
        { juce::PopupMenu::backgroundColourId, 0xf2141b22 },
        { juce::PopupMenu::textColourId, 0xffe6ebef },
        { juce::PopupMenu::headerTextColourId, 0xff9fbad6 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2b3b4b },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::AlertWindow::backgroundColourId, 0xff17202a },
        { juce::AlertWindow::textColourId, 0xffe6ebef },
        { juce::AlertWindow::outlineColourId, 0xff364554 },
        { juce::TextEditor::backgroundColourId, 0xff0b1015 },
        { juce::TextEditor::textColourId, 0xffffffff },
        { juce::TextEditor::outlineColourId, 0xff364554 },
        { juce::TextEditor::focusedOutlineColourId, 0xff9fbad6 },
        { juce::TextButton::buttonColourId, 0xff222d38 },
        { juce::TextButton::textColourOffId, 0xffe6ebef },
    };
    // Every colour is compared as a full ARGB word. The id is printed in hex when one fails.
    for (auto [id, argb] : table)
        EXPECT_EQ (e->laf.findColour (id).getARGB(), argb) << std::hex << id;

    // A tooltip inside the editor is drawn in these colours.
    EXPECT_EQ (e->tooltipWindow.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xee111111u);
}

TEST_F (EditorTest, TimerStepIsClamped)
{
    auto e = open();
    // clock is in seconds and starts at zero.
    EXPECT_DOUBLE_EQ (e->clock, 0.0);

    // A 16 ms step adds 0.016 s.
    EditorClockAccess::tickAfter (*e, 16.0);
    EXPECT_NEAR (e->clock, 0.016, 1e-6);
    // A 2000 ms gap adds only 0.1 s, so one step is capped at 100 ms.
    EditorClockAccess::tickAfter (*e, 2000.0); // a stalled message thread
    EXPECT_NEAR (e->clock, 0.116, 1e-6);
    // A time earlier than the last one adds nothing.
    EditorClockAccess::tickAfter (*e, -500.0); // a clock that runs backwards
    EXPECT_NEAR (e->clock, 0.116, 1e-6);
    // The backwards time still becomes the new reference, so +33 ms from it adds 0.033 s, giving
    // 0.149.
    EditorClockAccess::tickAfter (*e, 33.0); // measured from the backwards tick
    EXPECT_NEAR (e->clock, 0.149, 1e-6);
    EXPECT_EQ (EditorClockAccess::timerInterval (*e), 16);
}

// Each scale opens a new editor from the stored property, so the window size comes from the state.
TEST_F (EditorTest, RendersTheFaceplateAtEveryScale)
{
    for (float s : { 0.35f, 0.5f, 1.0f })
    {
        state().setProperty ("uiScale", (double) s, nullptr);
        auto e = open();
        const auto img = uitest::render (*e);
        ASSERT_EQ (img.getWidth(), e->getWidth());
        ASSERT_EQ (img.getHeight(), e->getHeight());
        uitest::saveRender (img, "editor_scale_" + juce::String (s, 2));

        // The faceplate covers everything from 70 s down to the bottom edge.
        const int top = (int) std::ceil (70.0f * s);
        // Rows from ceil(70 s) down to the bottom must be fully opaque at the left edge, a third
        // of the way across and the right edge. At 0.35 that first row is ceil(24.5) = 25.
        for (int x : { 0, img.getWidth() / 3, img.getWidth() - 1 })
        {
            EXPECT_EQ (img.getPixelAt (x, top).getAlpha(), 255) << s;
            EXPECT_EQ (img.getPixelAt (x, img.getHeight() - 1).getAlpha(), 255) << s;
        }

        if (s >= 0.5f)
        {
            // The faceplate's own fill shows only in the strip between the two panels.
            const int strip = juce::roundToInt ((70.0f + 259.5f) * s);
            // (70 + 259.5) s is a row between the top panel and the bottom panel, where the
            // faceplate's own fill is expected.
            EXPECT_TRUE (uitest::close (img.getPixelAt (img.getWidth() / 2, strip), juce::Colour (0xfff6f6f4), 6)) << s;
        }

        if (juce::exactlyEqual (s, 1.0f))
        {
            // At full size the window shows the top panel's pixels 70 rows down and the bottom
            // panel's pixels 70 + 262 rows down, unchanged.
            for (int x : { 300, 1400, 2700 }) // clear of the unit controls (the rocker covers x 2549 to 2641)
            {
                EXPECT_EQ (img.getPixelAt (x, 75), e->faceplate.topImage.getPixelAt (x, 5));
                EXPECT_EQ (img.getPixelAt (x, 70 + 262 + 100), e->faceplate.bottomImage.getPixelAt (x, 100));
            }
        }
    }
}

// The widgets drawn from the editor's own images, alone at every window scale
// and placed on the faceplate of a whole window.
TEST_F (EditorTest, WidgetsDrawnFromTheEditorImages)
{
    // The widgets are built from the editor's images, so the editor must outlive them while they
    // draw.
    auto e = open();

    // CreamKnob gets a pointer to the first of the four adjacent knob layers.
    CreamKnob knob (&e->knobShadow);
    knob.setBounds (1522, 15, 252, 252);
    // The bounds are design coordinates on the faceplate. They only matter once the widgets are
    // added to it further down.
    KeyButton ratioKey (*processor.apvts.getParameter ("ratio_1"), e->keyImage, 8);
    ratioKey.setBounds (1094, 159, 82, 46);
    LatchKey british (e->keyImage);
    british.setBounds (379, 177, 82, 46);
    british.setToggleState (true, juce::dontSendNotification);
    LatchKey bypass (e->keyDarkImage);
    bypass.setBounds (611, 97, 58, 30);
    ImageToggle power (e->rockerOn, e->rockerOff);
    power.setBounds (2549, 71, 93, 129);
    power.setToggleState (true, juce::dontSendNotification);

    struct Shown
    {
        juce::Component& c;
        const char* name;
    };
    const Shown widgets[] = { { knob, "knob" }, { ratioKey, "ratiokey" }, { british, "britishkey_latched" },
                              { bypass, "bypasskey" }, { power, "rocker_on" } };

    // Each widget is rendered alone at each scale: the image width is its own width times s,
    // rounded, and its centre pixel must be opaque.
    for (float s : { 0.35f, 0.5f, 1.0f })
    {
        for (const auto& w : widgets)
        {
            const auto img = uitest::render (w.c, s);
            EXPECT_EQ (img.getWidth(), juce::roundToInt ((float) w.c.getWidth() * s)) << w.name;
            EXPECT_EQ (img.getPixelAt (img.getWidth() / 2, img.getHeight() / 2).getAlpha(), 255) << w.name;
            uitest::saveRender (img, juce::String ("art_") + w.name + "_" + juce::String (s, 2));
        }
    }

    // Knob renders at the minimum, an intermediate and the maximum value, saved for inspection
    // only. Nothing is asserted on them.
    for (float v : { 0.0f, 2.5f, 10.0f })
    {
        knob.setValue (v, juce::dontSendNotification);
        uitest::saveRender (uitest::render (knob), "art_knob_value_" + juce::String (v, 1));
    }

    knob.setValue (5.0, juce::dontSendNotification);
    for (const auto& w : widgets)
        e->faceplate.addAndMakeVisible (w.c);
    // 1400 wide is the 0.5 window, so design coordinates halve after the 70-unit bar offset.
    e->setSize (1400, 295);
    const auto img = uitest::render (*e);
    uitest::saveRender (img, "editor_with_widgets_0.50");

    // The knob's cap is drawn at its design centre, scaled into the window.
    const auto cap = img.getPixelAt (juce::roundToInt (1648 * 0.5f), juce::roundToInt ((70 + 141) * 0.5f));
    // The knob spans 1522 to 1774 by 15 to 267, so its centre is (1648, 141). Adding the bar and
    // halving gives window pixel (824, 106), which must be bright cap.
    EXPECT_GT (cap.getBrightness(), 0.6f);

    // The widgets are locals that are destroyed before the editor, so they are taken off the
    // faceplate while both still exist.
    for (const auto& w : widgets)
        e->faceplate.removeChildComponent (&w.c);
}

} // namespace
