// The mode readout's bubble size and place, and its hold and fade stepped
// with chosen times.

#include "editor/ModeReadout.h"

#include <gtest/gtest.h>

namespace
{
int measured (const juce::String& text)
{
    return (int) juce::GlyphArrangement::getStringBounds (juce::Font (juce::FontOptions (24.0f, juce::Font::bold)), text)
        .getWidth();
}
} // namespace

TEST (ModeReadout, StartsTransparentEmptyAndIdle)
{
    ModeReadout readout;
    EXPECT_FLOAT_EQ (readout.getAlpha(), 0.0f);
    EXPECT_TRUE (readout.getBounds().isEmpty());
    EXPECT_TRUE (readout.text.isEmpty());
    EXPECT_FALSE (readout.isFading());
}

TEST (ModeReadout, ShortTextGetsTheMinimumBubbleBelowThePoint)
{
    ModeReadout readout;
    ASSERT_LT (measured ("L 4:1"), 90);
    readout.show ("L 4:1", { 1135, 205 });
    EXPECT_EQ (readout.text, "L 4:1");
    EXPECT_EQ (readout.getBounds(), juce::Rectangle<int> (1135 - 60, 211, 120, 38));
    EXPECT_FLOAT_EQ (readout.getAlpha(), 1.0f);
    EXPECT_TRUE (readout.isFading());
}

TEST (ModeReadout, LongTextWidensTheBubbleAndCentresIt)
{
    ModeReadout readout;
    const juce::String text ("R DETECTOR: Link + HP + 6K Band");
    const int w = measured (text) + 30;
    ASSERT_GT (w, 120);
    readout.show (text, { 1270, 467 });
    EXPECT_EQ (readout.getWidth(), w);
    EXPECT_EQ (readout.getX(), 1270 - w / 2); // an odd width puts the extra pixel on the right
    EXPECT_EQ (readout.getY(), 473);
    EXPECT_EQ (readout.getHeight(), 38);

    readout.show (text, { 2790, 500 }); // not clamped to the parent
    EXPECT_EQ (readout.getX(), 2790 - w / 2);
}

TEST (ModeReadout, HoldsThenFadesLinearlyThenStops)
{
    ModeReadout readout;
    readout.show ("L 2:1", { 500, 100 });
    const double t0 = readout.shownAtMs;

    struct Case { double t; float alpha; bool running; };
    const Case cases[] = { { 0.5, 1.0f, true }, { 1.0, 1.0f, true }, { 1.2, 1.0f, true },
                           { 1.3, 0.75f, true }, { 1.4, 0.5f, true }, { 1.5, 0.25f, true },
                           { 1.6, 0.0f, true }, { 1.61, 0.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        readout.fadeStep (t0 + c.t * 1000.0);
        EXPECT_NEAR (readout.getAlpha(), c.alpha, 1.0f / 255.0f);
        EXPECT_EQ (readout.isFading(), c.running);
    }
}

TEST (ModeReadout, ShowDuringTheFadeRestartsTheHold)
{
    ModeReadout readout;
    readout.show ("L 2:1", { 500, 100 });
    readout.fadeStep (readout.shownAtMs + 1400.0);
    ASSERT_LT (readout.getAlpha(), 0.6f);

    readout.show ("L AUDIO: Dist 3", { 1420, 205 });
    EXPECT_FLOAT_EQ (readout.getAlpha(), 1.0f);
    EXPECT_EQ (readout.text, "L AUDIO: Dist 3");
    EXPECT_EQ (readout.getBounds().getCentreX(), 1420);
    EXPECT_EQ (readout.getY(), 211);
    readout.fadeStep (readout.shownAtMs + 1100.0);
    EXPECT_FLOAT_EQ (readout.getAlpha(), 1.0f);
    EXPECT_TRUE (readout.isFading());
}

TEST (ModeReadout, ClicksGoThroughToTheControlBeneath)
{
    juce::Component parent, control;
    parent.setBounds (0, 0, 400, 200);
    parent.setVisible (true);
    control.setBounds (100, 80, 200, 100);
    parent.addAndMakeVisible (control);
    ModeReadout readout;
    parent.addAndMakeVisible (readout);
    readout.show ("L 10:1 Opto", { 200, 90 });
    ASSERT_TRUE (readout.getBounds().contains (200, 110));
    EXPECT_EQ (parent.getComponentAt (200, 110), &control);
    EXPECT_EQ (parent.getComponentAt (20, 20), &parent);
}

TEST (ModeReadout, DrawsACreamOutlinedDarkBubble)
{
    ModeReadout readout;
    readout.show ("L Nuke", { 100, 0 });
    juce::Image img (juce::Image::ARGB, readout.getWidth(), readout.getHeight(), true);
    {
        juce::Graphics g (img);
        readout.paint (g);
    }
    const auto inside = img.getPixelAt (8, 19);
    EXPECT_NEAR (inside.getAlpha(), 0xee, 2);
    EXPECT_LT (inside.getBrightness(), 0.1f);
    EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0); // outside the rounded corner
    const auto edge = img.getPixelAt (60, 1);
    EXPECT_GT (edge.getRed(), 150);
}
