// The rotary knob driven with the mouse as a user would, bound to a real
// parameter, and rendered.

#include "UiTestSupport.h"

#include "editor/CreamKnob.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
using uitest::Mouse;

const juce::Colour markerRed (0xffc80000);
const juce::Colour dialCream (0xffeeece5);

// Knob layers whose drawing can be checked exactly: a transparent shadow and
// light, a cream dial with a red marker at 12 o'clock, and a small grey cap.
struct SyntheticLayers
{
    SyntheticLayers()
    {
        for (auto& l : layers)
            l = juce::Image (juce::Image::ARGB, 251, 251, true);

        juce::Graphics skirt (layers[1]);
        skirt.setColour (dialCream);
        skirt.fillEllipse (19.0f, 19.0f, 213.0f, 213.0f);
        skirt.setColour (markerRed);
        skirt.fillRect (122.5f, 24.0f, 6.0f, 40.0f);

        juce::Graphics cap (layers[3]);
        cap.setColour (juce::Colour (0xff808080));
        cap.fillEllipse (85.5f, 85.5f, 80.0f, 80.0f);
    }

    juce::Image layers[4];
};

class KnobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        laf.setPanelColours();
        panel.setLookAndFeel (&laf);
        panel.setBounds (0, 0, 700, 600);

        knob = std::make_unique<CreamKnob> (images.layers);
        knob->setBounds (150, 160, 252, 252); // centre (276, 286) in the panel
        panel.addAndMakeVisible (*knob);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, "input_1", *knob);
        knob->setDoubleClickReturnValue (true, param().convertFrom0to1 (param().getDefaultValue()), juce::ModifierKeys::altModifier);
        knob->setPopupDisplayEnabled (true, true, &panel, 1200);

        mouse = std::make_unique<Mouse> (panel);
        ASSERT_TRUE (mouse->ok());
        host.reset();
    }

    void TearDown() override
    {
        mouse.reset();
        attachment.reset();
        knob.reset();
        panel.setLookAndFeel (nullptr);
    }

    juce::RangedAudioParameter& param() { return *processor.apvts.getParameter ("input_1"); }
    float value() { return param().convertFrom0to1 (param().getValue()); }
    void setValue (float v) { param().setValueNotifyingHost (param().convertTo0to1 (v)); }

    const juce::Point<float> centre { 276.0f, 286.0f };

    VornClampAudioProcessor processor;
    uitest::HostView host { processor };
    VornClampAudioProcessorEditor::LookAndFeel laf;
    SyntheticLayers images;
    juce::Component panel;
    std::unique_ptr<CreamKnob> knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (KnobTest, ConstructionSettings)
{
    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob->isScrollWheelEnabled());
    EXPECT_TRUE (knob->getWantsKeyboardFocus());
    EXPECT_EQ (knob->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob->getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (knob->getValue(), 5.0);
}

TEST_F (KnobTest, PlainDragFollowsTheMouseInOneGesture)
{
    // Up and right both raise the value; 240 px sweep the whole range.
    mouse->down (centre);
    mouse->drag (centre + juce::Point<float> (0.0f, -24.0f));  // +1.0
    EXPECT_NEAR (value(), 6.0f, 0.006f);
    mouse->drag (centre + juce::Point<float> (24.0f, -24.0f)); // +2.0 in all
    EXPECT_NEAR (value(), 7.0f, 0.006f);
    mouse->drag (centre + juce::Point<float> (24.0f, 72.0f));  // -2.0 in all
    EXPECT_NEAR (value(), 3.0f, 0.006f);
    mouse->drag (centre + juce::Point<float> (0.0f, 400.0f));  // far below: clamps at 0
    EXPECT_FLOAT_EQ (value(), 0.0f);
    mouse->up (centre + juce::Point<float> (0.0f, 400.0f));    // released outside the knob

    EXPECT_FLOAT_EQ (value(), 0.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.changesOutsideGesture, 0);
    EXPECT_GT (host.changes, 0);
}

TEST_F (KnobTest, ShiftDragIsFineAndNeverJumps)
{
    // Shift from the start: 100 px up move 100 * 0.15 / 240 of the range.
    mouse->down (centre, Mouse::left | Mouse::shift);
    for (int i = 1; i <= 10; ++i)
        mouse->drag (centre - juce::Point<float> (0.0f, 10.0f * (float) i), Mouse::left | Mouse::shift);
    EXPECT_NEAR (value(), 5.625f, 0.006f);
    mouse->up (centre - juce::Point<float> (0.0f, 100.0f), Mouse::shift);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // Shift pressed halfway: the value stays where it is, then slows down.
    setValue (5.0f);
    mouse->down (centre);
    mouse->drag (centre - juce::Point<float> (0.0f, 48.0f)); // +2.0
    EXPECT_NEAR (value(), 7.0f, 0.006f);
    mouse->drag (centre - juce::Point<float> (0.0f, 49.0f), Mouse::left | Mouse::shift);
    EXPECT_NEAR (value(), 7.0f + 0.15f / 24.0f, 0.006f);
    mouse->drag (centre - juce::Point<float> (0.0f, 148.0f), Mouse::left | Mouse::shift); // 100 px fine in all
    EXPECT_NEAR (value(), 7.625f, 0.006f);

    // Shift released again: normal rate from here, still no jump.
    mouse->drag (centre - juce::Point<float> (0.0f, 148.0f));
    EXPECT_NEAR (value(), 7.625f, 0.006f);
    mouse->drag (centre - juce::Point<float> (0.0f, 172.0f)); // 24 px normal: +1.0
    EXPECT_NEAR (value(), 8.625f, 0.006f);
    mouse->up (centre - juce::Point<float> (0.0f, 172.0f));
}

TEST_F (KnobTest, OnlyTheDiscTakesTheMouse)
{
    const auto corner = juce::Point<float> (153.0f, 163.0f); // inside the square, ~173 px from the centre
    EXPECT_NE (panel.getComponentAt (corner.toInt()), knob.get());
    EXPECT_EQ (panel.getComponentAt ((centre + juce::Point<float> (0.0f, -107.0f)).toInt()), knob.get());
    EXPECT_NE (panel.getComponentAt ((centre + juce::Point<float> (0.0f, -110.0f)).toInt()), knob.get());

    EXPECT_TRUE (knob->hitTest (126 + 108, 126));
    EXPECT_FALSE (knob->hitTest (126 + 109, 126));
    EXPECT_TRUE (knob->hitTest (126 - 76, 126 - 76));  // 107.5 px away
    EXPECT_FALSE (knob->hitTest (126 - 77, 126 - 77)); // 108.9 px away

    mouse->down (corner);
    mouse->drag (corner - juce::Point<float> (0.0f, 60.0f));
    mouse->up (corner - juce::Point<float> (0.0f, 60.0f));
    EXPECT_FLOAT_EQ (value(), 5.0f);
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (host.changes, 0);
}

TEST_F (KnobTest, AltClickAndDoubleClickReturnToDefaultInOneGesture)
{
    setValue (8.2f);
    host.reset();
    mouse->down (centre, Mouse::left | Mouse::alt);
    EXPECT_FLOAT_EQ (value(), 5.0f);
    mouse->up (centre, Mouse::alt);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.changesOutsideGesture, 0);

    setValue (1.3f);
    host.reset();
    mouse->wait (1000);
    mouse->doubleClick (centre);
    EXPECT_FLOAT_EQ (value(), 5.0f);
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.changesOutsideGesture, 0);
    EXPECT_EQ (host.begins, host.ends);
    EXPECT_EQ (host.open, 0);
}

TEST_F (KnobTest, WheelActsOnTheKnobUnderTheMouse)
{
    mouse->move (centre);
    mouse->wheel (centre, 0.1f);
    const float up = value();
    EXPECT_GT (up, 5.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    mouse->wheel (centre, -0.1f);
    mouse->wheel (centre, -0.1f);
    EXPECT_LT (value(), 5.0f);
    EXPECT_EQ (host.begins, 3);

    const float before = value();
    mouse->move ({ 153.0f, 163.0f }); // a corner of the square: not the knob
    mouse->wheel ({ 153.0f, 163.0f }, 0.5f);
    EXPECT_FLOAT_EQ (value(), before);
    EXPECT_FALSE (knob->hasKeyboardFocus (false));
}

TEST_F (KnobTest, DisabledKnobIgnoresDrags)
{
    knob->setEnabled (false);
    mouse->down (centre);
    mouse->drag (centre - juce::Point<float> (0.0f, 60.0f));
    mouse->up (centre - juce::Point<float> (0.0f, 60.0f));
    EXPECT_FLOAT_EQ (value(), 5.0f);
    EXPECT_EQ (host.changes, 0);

    // Enabled again, a fresh press drags from its own position.
    knob->setEnabled (true);
    mouse->down (centre);
    mouse->drag (centre - juce::Point<float> (0.0f, 24.0f));
    mouse->up (centre - juce::Point<float> (0.0f, 24.0f));
    EXPECT_NEAR (value(), 6.0f, 0.006f);
}

TEST_F (KnobTest, ValueBubbleStaysAboveOrBelowTheKnob)
{
    mouse->move (centre);
    mouse->move (centre + juce::Point<float> (2.0f, 0.0f));

    juce::Component* bubble = nullptr;
    for (auto* child : panel.getChildren())
        if (dynamic_cast<juce::BubbleComponent*> (child) != nullptr)
            bubble = child;

    ASSERT_NE (bubble, nullptr);
    // The bubble's body (inside its 15 px margin for the arrow) lies wholly
    // above or below the knob, centred on it, never to its side.
    const auto b = bubble->getBounds().reduced (15);
    const auto k = knob->getBounds();
    EXPECT_TRUE (b.getBottom() <= k.getY() || b.getY() >= k.getBottom()) << b.toString() << " vs " << k.toString();
    EXPECT_NEAR (b.getCentreX(), k.getCentreX(), 1);
    EXPECT_TRUE (bubble->isVisible());
}

TEST_F (KnobTest, LookAndFeelStylesTheValueBubble)
{
    const auto f = laf.getSliderPopupFont (*knob);
    EXPECT_FLOAT_EQ (f.getHeight(), 26.0f);
    EXPECT_TRUE (f.isBold());
    EXPECT_EQ (laf.getSliderPopupPlacement (*knob), juce::BubbleComponent::above | juce::BubbleComponent::below);
    EXPECT_EQ (laf.findColour (juce::BubbleComponent::backgroundColourId), juce::Colour (0xee111111));
    EXPECT_EQ (laf.findColour (juce::BubbleComponent::outlineColourId), juce::Colour (0xffe9dcb4));
}

// The skirt turns clockwise by 30 degrees per unit; the marker at 12 o'clock
// of the stored image follows it.
TEST_F (KnobTest, SkirtTurnsThirtyDegreesPerUnit)
{
    for (float v : { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f })
    {
        knob->setValue (v, juce::dontSendNotification);
        const auto img = uitest::render (*knob);
        ASSERT_EQ (img.getWidth(), 252);

        const float angle = v * 30.0f * juce::MathConstants<float>::pi / 180.0f;
        const float r = 83.0f; // along the marker, between cap and rim
        const int x = juce::roundToInt (126.0f + r * std::sin (angle));
        const int y = juce::roundToInt (126.0f - r * std::cos (angle));
        EXPECT_TRUE (uitest::close (img.getPixelAt (x, y), markerRed, 24)) << "value " << v;

        // A quarter turn further on, the dial is plain cream.
        const int xq = juce::roundToInt (126.0f + r * std::sin (angle + 1.5708f));
        const int yq = juce::roundToInt (126.0f - r * std::cos (angle + 1.5708f));
        EXPECT_TRUE (uitest::close (img.getPixelAt (xq, yq), dialCream, 24)) << "value " << v;

        uitest::saveRender (img, "knob_value_" + juce::String (v, 1));
    }
}

TEST_F (KnobTest, FocusRingOnlyOnTheFocusedKnob)
{
    const juce::Colour ring (0x66f2e3b6);
    auto ringPixel = [this] { return uitest::render (*knob).getPixelAt (126, 126 - 109); };

    EXPECT_EQ (ringPixel().getAlpha(), 0);

    knob->grabKeyboardFocus();
    if (! knob->hasKeyboardFocus (false))
        GTEST_SKIP() << "the virtual display gives no keyboard focus";

    const auto p = ringPixel();
    EXPECT_GT (p.getAlpha(), 0x40);
    EXPECT_TRUE (uitest::close (p.withAlpha ((juce::uint8) 255), ring.withAlpha ((juce::uint8) 255), 12));

    // Only the focused knob answers the arrow keys.
    EXPECT_TRUE (mouse->key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (value(), 5.0f);
}

TEST_F (KnobTest, RendersAtEveryWindowScale)
{
    for (float s : { 0.35f, 0.5f, 1.0f })
    {
        const auto img = uitest::render (*knob, s);
        EXPECT_EQ (img.getWidth(), juce::roundToInt (252.0f * s));
        EXPECT_EQ (img.getHeight(), juce::roundToInt (252.0f * s));
        // The centre is the cap, the far corners stay transparent.
        EXPECT_GT (img.getPixelAt (img.getWidth() / 2, img.getHeight() / 2).getAlpha(), 200);
        EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0);
        uitest::saveRender (img, "knob_scale_" + juce::String (s, 2));
    }
}

} // namespace
