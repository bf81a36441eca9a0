// The stepping key clicked, right-clicked and wheeled as a user would, on a
// real choice parameter, and rendered.

#include "UiTestSupport.h"

#include "editor/KeyButton.h"
#include "engine/PluginProcessor.h"

namespace
{
using uitest::Mouse;

class KeyButtonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        panel.setBounds (0, 0, 300, 200);
        key = std::make_unique<KeyButton> (ratio(), face, 8);
        key->setBounds (100, 50, 82, 46);
        panel.addAndMakeVisible (*key);
        key->onStep = [this] (int i) { steps.add ({ i, juce::roundToInt (ratioValue()) }); };
        mouse = std::make_unique<Mouse> (panel);
        ASSERT_TRUE (mouse->ok());
    }

    void TearDown() override
    {
        mouse.reset();
        key.reset();
    }

    juce::RangedAudioParameter& ratio() { return *processor.apvts.getParameter ("ratio_1"); }
    float ratioValue() { return ratio().convertFrom0to1 (ratio().getValue()); }
    void setRatio (float v) { ratio().setValueNotifyingHost (ratio().convertTo0to1 (v)); }

    const juce::Point<float> inside { 141.0f, 73.0f };
    const juce::Point<float> outside { 141.0f, 150.0f };

    VornClampAudioProcessor processor;
    uitest::HostView host { processor };
    juce::Image face = uitest::solidImage (80, 45, juce::Colour (0xff696867));
    juce::Component panel;
    std::unique_ptr<KeyButton> key;
    std::unique_ptr<Mouse> mouse;
    juce::Array<std::pair<int, int>> steps; // (index told, parameter value at that moment)
};

TEST_F (KeyButtonTest, ShowsTheParameterFromTheStart)
{
    EXPECT_EQ (key->getCurrentIndex(), 4); // the ratio default, 6:1
    setRatio (7.0f);
    EXPECT_EQ (key->getCurrentIndex(), 7);
    EXPECT_EQ (key->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (KeyButtonTest, ClicksStepWithWrapAroundOneGestureEach)
{
    setRatio (7.0f);
    host.reset();

    mouse->click (inside); // 7 -> 0
    EXPECT_FLOAT_EQ (ratioValue(), 0.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.changesOutsideGesture, 0);

    mouse->wait (1000);
    mouse->click (inside, Mouse::right); // 0 -> 7
    EXPECT_FLOAT_EQ (ratioValue(), 7.0f);
    mouse->wait (1000);
    mouse->click (inside, Mouse::middle); // only the right button steps back
    EXPECT_FLOAT_EQ (ratioValue(), 0.0f);
    EXPECT_EQ (host.begins, 3);
    EXPECT_EQ (host.ends, 3);

    // onStep is told the new index after the parameter holds it.
    ASSERT_EQ (steps.size(), 3);
    EXPECT_EQ (steps[0], std::make_pair (0, 0));
    EXPECT_EQ (steps[1], std::make_pair (7, 7));
    EXPECT_EQ (steps[2], std::make_pair (0, 0));
}

TEST_F (KeyButtonTest, PressReleasedOutsideDoesNotStep)
{
    mouse->down (inside);
    EXPECT_TRUE (key->isPressed());
    mouse->drag (outside);
    EXPECT_TRUE (key->isPressed()); // no drag handling: the look stays pressed
    mouse->up (outside);
    EXPECT_FALSE (key->isPressed());
    EXPECT_FLOAT_EQ (ratioValue(), 4.0f);
    EXPECT_EQ (host.begins, 0);
    EXPECT_TRUE (steps.isEmpty());

    // Leaving and coming back: only the release point counts.
    mouse->wait (1000);
    mouse->down (inside);
    mouse->drag (outside);
    mouse->drag (inside);
    mouse->up (inside);
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f);
}

TEST_F (KeyButtonTest, WheelAccumulatesToOneStep)
{
    mouse->move (inside);
    mouse->wheel (inside, 0.05f);
    mouse->wheel (inside, 0.05f);
    EXPECT_FLOAT_EQ (ratioValue(), 4.0f);
    mouse->wheel (inside, 0.05f); // 0.15 >= 0.12
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f);
    mouse->wheel (inside, 0.05f); // the accumulator restarted at 0
    mouse->wheel (inside, 0.05f);
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f);
    mouse->wheel (inside, 0.05f);
    EXPECT_FLOAT_EQ (ratioValue(), 6.0f);

    mouse->wheel (inside, 0.5f); // one event steps at most once
    EXPECT_FLOAT_EQ (ratioValue(), 7.0f);
    mouse->wheel (inside, -0.5f);
    EXPECT_FLOAT_EQ (ratioValue(), 6.0f);
    mouse->wheel (inside, 0.5f, true); // a reversed wheel flips the direction
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f);
    EXPECT_EQ (host.begins, 5);
    EXPECT_EQ (host.ends, 5);
}

TEST_F (KeyButtonTest, IndexIsRoundedAndLimited)
{
    // A continuous parameter shows how the key reads values in between.
    juce::AudioParameterFloat loose (juce::ParameterID { "loose", 1 }, "Loose", juce::NormalisableRange<float> (-4.0f, 12.0f), 0.0f);
    KeyButton k (loose, face, 8);
    auto set = [&] (float v) { loose.setValueNotifyingHost (loose.convertTo0to1 (v)); };

    const std::pair<float, int> cases[] = { { 7.6f, 7 }, { 11.0f, 7 }, { -1.0f, 0 }, { 2.5f, 2 }, { 3.5f, 4 }, { 3.4f, 3 } };
    for (auto [v, expected] : cases)
    {
        set (v);
        EXPECT_EQ (k.getCurrentIndex(), expected) << v;
    }
}

TEST_F (KeyButtonTest, IndexCallbacksReplaceTheAttachmentOnlyWhenBothAreSet)
{
    int ownerIndex = 6;
    juce::Array<int> applied;
    key->getIndex = [&] { return ownerIndex; };

    // Only getIndex: the key steps through its attachment.
    key->step (1);
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f);

    key->setIndex = [&] (int i) { applied.add (i); ownerIndex = i; };
    host.reset();
    key->step (1);
    key->step (1); // 7 -> 0
    key->step (-1);
    EXPECT_EQ (applied, juce::Array<int> ({ 7, 0, 7 }));
    EXPECT_FLOAT_EQ (ratioValue(), 5.0f); // the attachment wrote nothing
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (key->getCurrentIndex(), 5);
    ASSERT_EQ (steps.size(), 4);
    EXPECT_EQ (steps[3].first, 7);

    // Only setIndex: through the attachment again.
    key->getIndex = nullptr;
    key->step (1);
    EXPECT_FLOAT_EQ (ratioValue(), 6.0f);
    EXPECT_EQ (applied.size(), 3);
}

TEST_F (KeyButtonTest, PressedLookAndRenders)
{
    const auto released = uitest::render (*key);
    mouse->down (inside);
    const auto pressedImg = uitest::render (*key);
    mouse->up (outside);

    // Released: the face's top row is drawn at y 0. Pressed: it starts 1.5 px
    // lower, so row 0 is only half covered, and the whole key is darkened.
    const auto faceColour = juce::Colour (0xff696867);
    EXPECT_TRUE (uitest::close (released.getPixelAt (40, 0), faceColour));
    EXPECT_TRUE (uitest::close (released.getPixelAt (40, 20), faceColour));
    EXPECT_LT (pressedImg.getPixelAt (40, 20).getBrightness(), faceColour.getBrightness() - 0.05f);
    EXPECT_LT (pressedImg.getPixelAt (40, 0).getAlpha(), 250);
    EXPECT_GT (pressedImg.getPixelAt (40, 2).getAlpha(), 250);

    // The shadow shows below and right of the face, drawn whatever the state.
    EXPECT_GT (released.getPixelAt (81, 30).getAlpha(), 40);
    EXPECT_EQ (released.getPixelAt (81, 0).getAlpha(), 0);

    uitest::saveRender (released, "key_released");
    uitest::saveRender (pressedImg, "key_pressed");
    for (float s : { 0.35f, 0.5f, 1.0f })
    {
        const auto img = uitest::render (*key, s);
        EXPECT_EQ (img.getWidth(), juce::roundToInt (82.0f * s));
        EXPECT_EQ (img.getHeight(), juce::roundToInt (46.0f * s));
        uitest::saveRender (img, "key_scale_" + juce::String (s, 2));
    }
}

} // namespace
