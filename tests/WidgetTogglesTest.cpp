// The latching key, the rocker and the legend hot spot: clicked as a user
// would on real bool parameters, and their drawing tables checked.

#include "UiTestSupport.h"

#include "editor/Toggles.h"
#include "engine/PluginProcessor.h"

namespace
{
using uitest::Mouse;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

// The toggle images are filled solid with these colours, so the drawing tests can compare any
// pixel inside a face against an exact colour.
const juce::Colour faceColour (0xff696867);
const juce::Colour onColour (0xff20c020);
const juce::Colour offColour (0xffc02020);

// Calls paintButton directly with chosen highlight and down flags, so a drawing state can be
// checked without any mouse. The image starts fully transparent, so pixels the toggle leaves alone
// keep alpha 0.
template <typename Toggle>
juce::Image paintWith (Toggle& t, bool highlighted, bool down)
{
    juce::Image img (juce::Image::ARGB, t.getWidth(), t.getHeight(), true);
    juce::Graphics g (img);
    t.paintButton (g, highlighted, down);
    return img;
}

// A size mismatch fails at once. Otherwise every pixel is compared exactly, so a single differing
// pixel makes the images different.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Any pixel with non-zero alpha fails the check. An image with no pixels counts as transparent.
bool allTransparent (const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

class TogglesTest : public testing::Test
{
protected:
    // The 400 x 300 panel holds every position used here, such as (50, 50, 82, 46) and (100, 100,
    // 93, 129), so the Mouse coordinates are panel coordinates.
    void SetUp() override { panel.setBounds (0, 0, 400, 300); }

    // The component joins the panel before the Mouse is built on that panel. The host counters are
    // zeroed last, so the begins and ends checked later come only from the test's own gestures.
    void show (juce::Component& c)
    {
        panel.addAndMakeVisible (c);
        mouse = std::make_unique<Mouse> (panel);
        ASSERT_TRUE (mouse->ok());
        host.reset();
    }

    void TearDown() override { mouse.reset(); }

    // A bool parameter's normalised value is 0 or 1, so 0.5 splits it cleanly. setParam imitates a
    // host automating the parameter.
    bool param (const char* id) { return processor.apvts.getParameter (id)->getValue() > 0.5f; }
    void setParam (const char* id, bool on) { processor.apvts.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    VornClampAudioProcessor processor;
    // processor is declared before host, so it is constructed first and exists when host takes it.
    uitest::HostView host { processor };
    juce::Image keyFace = uitest::solidImage (80, 45, faceColour);
    juce::Image darkFace = uitest::solidImage (58, 30, juce::Colour (0xff272727));
    juce::Image rockerOn = uitest::solidImage (93, 129, onColour);
    juce::Image rockerOff = uitest::solidImage (93, 129, offColour);
    juce::Component panel;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (TogglesTest, LatchKeyClickFlipsTheParameterInOneGesture)
{
    LatchKey key (keyFace);
    // A click at (90, 70) lands at (40, 20) inside the key, which spans 50..131 by 50..95.
    key.setBounds (50, 50, 82, 46);
    ButtonAttachment att (processor.apvts, "british_1", key);
    show (key);
    EXPECT_EQ (key.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    mouse->click ({ 90.0f, 70.0f });
    EXPECT_TRUE (param ("british_1"));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    // The parameter may change only between the begin and end of the gesture.
    EXPECT_EQ (host.changesOutsideGesture, 0);

    mouse->wait (1000);
    mouse->click ({ 90.0f, 70.0f });
    EXPECT_FALSE (param ("british_1"));
    EXPECT_EQ (host.begins, 2);

    // The host moves the parameter: the key follows at once.
    setParam ("british_1", true);
    EXPECT_TRUE (key.getToggleState());
}

TEST_F (TogglesTest, LatchKeyReleasedOutsideRestoresTheRaisedLook)
{
    LatchKey key (keyFace);
    key.setBounds (50, 50, 82, 46);
    ButtonAttachment att (processor.apvts, "british_1", key);
    show (key);
    const auto raised = uitest::render (key);

    mouse->down ({ 90.0f, 70.0f });
    const auto pressed = uitest::render (key);
    // Panel y = 200 lies below the key's bottom edge at 95, so releasing there must neither toggle
    // the key nor send a change.
    mouse->drag ({ 90.0f, 200.0f });
    mouse->up ({ 90.0f, 200.0f });

    EXPECT_FALSE (param ("british_1"));
    EXPECT_EQ (host.changes, 0);
    EXPECT_FALSE (sameImage (raised, pressed));
    EXPECT_TRUE (sameImage (raised, uitest::render (key)));
}

TEST_F (TogglesTest, LatchKeyDrawing)
{
    LatchKey key (keyFace);
    key.setSize (82, 46);

    const auto raised = paintWith (key, false, false);
    const auto pressedOff = paintWith (key, false, true);
    EXPECT_TRUE (sameImage (paintWith (key, true, false), raised)); // hovering changes nothing
    key.setToggleState (true, juce::dontSendNotification);
    const auto latched = paintWith (key, false, false);

    // Latched and pressed look the same: sunken face, raised lighter shadow.
    EXPECT_TRUE (sameImage (latched, pressedOff));

    // The 80 x 45 face is stretched to the full 82 x 46.
    EXPECT_TRUE (uitest::close (raised.getPixelAt (81, 0), faceColour));
    // (81, 45) is the bottom-right pixel of 82 x 46, which an 80 x 45 face reaches only if it is
    // stretched.
    EXPECT_TRUE (uitest::close (raised.getPixelAt (81, 45), faceColour));

    // Latched: the face starts 1.5 px lower (its bottom falls outside) and is darkened by 0.22.
    EXPECT_EQ (latched.getPixelAt (1, 0).getAlpha(), 0);
    // Shifted down 1.5 px, row 0 is uncovered and row 45 is still covered.
    EXPECT_EQ (latched.getPixelAt (40, 45).getAlpha(), 255);
    const auto sunk = latched.getPixelAt (40, 20);
    // Allows up to 3 per channel for rounding after the darkening.
    EXPECT_TRUE (uitest::close (sunk, faceColour.interpolatedWith (juce::Colours::black, 0.22f), 3)) << sunk.toString();

    uitest::saveRender (raised, "latchkey_raised");
    uitest::saveRender (latched, "latchkey_latched");
}

TEST_F (TogglesTest, BypassKeyImageFillsItsComponentExactly)
{
    // The dark face is exactly 58 x 30, the component's size, so no pixel can be left uncovered or
    // blended at an edge.
    LatchKey bypass (darkFace);
    bypass.setSize (58, 30);
    const auto img = paintWith (bypass, false, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 58; ++x)
            ASSERT_EQ (img.getPixelAt (x, y), juce::Colour (0xff272727)) << x << "," << y;
}

TEST_F (TogglesTest, RockerShowsThePowerState)
{
    ImageToggle rocker (rockerOn, rockerOff);
    // Local (46, 64) is the centre of 93 x 129 and maps to panel (146, 164), where the mouse
    // presses.
    rocker.setBounds (100, 100, 93, 129);
    ButtonAttachment att (processor.apvts, "power_1", rocker);
    show (rocker);

    EXPECT_TRUE (rocker.getToggleState()); // power is on by default
    EXPECT_EQ (uitest::render (rocker).getPixelAt (46, 64), onColour);

    // Pressing adds a dark ellipse inset by 8 px, whatever the hover state.
    mouse->down ({ 146.0f, 164.0f });
    const auto pressed = uitest::render (rocker);
    EXPECT_TRUE (uitest::close (pressed.getPixelAt (46, 64), onColour.interpolatedWith (juce::Colours::black, 0.12f), 3));
    // (3, 3) lies outside the ellipse inset by 8 px, so the press leaves it untouched.
    EXPECT_EQ (pressed.getPixelAt (3, 3), onColour);
    mouse->up ({ 146.0f, 164.0f });

    // power_1 starts on, so one click turns it off.
    EXPECT_FALSE (param ("power_1"));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (uitest::render (rocker).getPixelAt (46, 64), offColour);

    // Hover changes nothing.
    EXPECT_TRUE (sameImage (paintWith (rocker, true, false), paintWith (rocker, false, false)));
}

TEST_F (TogglesTest, RockerCentresItsImage)
{
    ImageToggle rocker (rockerOn, rockerOff);
    rocker.setSize (102, 132); // (102 - 93) / 2 = 4, (132 - 129) / 2 = 1
    rocker.setToggleState (true, juce::dontSendNotification);
    const auto img = paintWith (rocker, false, false);
    // With offset 4 the 93 px image covers x = 4..96 and y = 1..129, so columns 3 and 97 and row 0
    // stay empty.
    EXPECT_EQ (img.getPixelAt (3, 60).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (4, 60), onColour);
    EXPECT_EQ (img.getPixelAt (96, 60), onColour);
    EXPECT_EQ (img.getPixelAt (97, 60).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (50, 0).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (50, 1), onColour);

    juce::Image none;
    ImageToggle empty (none, none);
    empty.setSize (0, 0);
    // A 4 x 4 canvas is large enough to catch any stray drawing from a zero-sized toggle.
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    empty.paintButton (g, false, true); // an image that failed to load draws nothing
    EXPECT_TRUE (allTransparent (canvas));
}

TEST_F (TogglesTest, LegendDrawsOnlyAFaintHighlight)
{
    LegendToggle legend;
    legend.setSize (92, 30);
    // The legend toggles its own state on a click, so the attachment can drive the parameter.
    EXPECT_TRUE (legend.getClickingTogglesState());

    for (bool on : { false, true })
    {
        legend.setToggleState (on, juce::dontSendNotification);
        EXPECT_TRUE (allTransparent (paintWith (legend, false, false)));

        // (46, 15) is the centre of the 92 x 30 legend.
        const auto hover = paintWith (legend, true, false).getPixelAt (46, 15);
        const auto down = paintWith (legend, false, true).getPixelAt (46, 15);
        EXPECT_TRUE (sameImage (paintWith (legend, true, true), paintWith (legend, false, true)));
        // 0.05 x 255 = 12.75 and 0.10 x 255 = 25.5, each allowed 1.5 for rounding.
        EXPECT_NEAR (hover.getAlpha(), 0.05f * 255.0f, 1.5f);
        EXPECT_NEAR (down.getAlpha(), 0.10f * 255.0f, 1.5f);
        // With the alpha forced to 255, the colour must be within 25 per channel of white.
        EXPECT_TRUE (uitest::close (hover.withAlpha ((juce::uint8) 255), juce::Colours::white, 25));
        EXPECT_EQ (paintWith (legend, true, false).getPixelAt (0, 0).getAlpha(), 0); // rounded corner
    }
}

TEST_F (TogglesTest, LegendHoveredAndClickedByTheMouse)
{
    LegendToggle legend;
    legend.setBounds (100, 100, 92, 30);
    ButtonAttachment att (processor.apvts, "link", legend);
    show (legend);

    EXPECT_TRUE (allTransparent (uitest::render (legend)));
    mouse->move ({ 146.0f, 115.0f });
    // 13 is the 12.75 hover alpha rounded, with a tolerance of 2.
    EXPECT_NEAR (uitest::render (legend).getPixelAt (46, 15).getAlpha(), 13, 2);

    mouse->click ({ 146.0f, 115.0f });
    EXPECT_FALSE (param ("link")); // on by default, now off
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // (300, 250) lies outside the legend's 100..191 by 100..129, so the hover highlight must go
    // away.
    mouse->move ({ 300.0f, 250.0f });
    EXPECT_TRUE (allTransparent (uitest::render (legend)));
}

TEST_F (TogglesTest, RenderAtEveryWindowScale)
{
    LatchKey key (keyFace);
    ImageToggle rocker (rockerOn, rockerOff);
    key.setSize (82, 46);
    rocker.setSize (93, 129);
    // At 0.35 the key is 82 x 0.35 = 28.7, rounded to 29 px wide, and the rocker is 129 x 0.35 =
    // 45.15, rounded to 45 px high.
    for (float s : { 0.35f, 0.5f, 1.0f })
    {
        const auto k = uitest::render (key, s);
        const auto r = uitest::render (rocker, s);
        EXPECT_EQ (k.getWidth(), juce::roundToInt (82.0f * s));
        EXPECT_EQ (r.getHeight(), juce::roundToInt (129.0f * s));
        // The scale is written with two decimals, such as 0.35, 0.50 and 1.00, so the file name
        // differs for each scale.
        uitest::saveRender (k, "latchkey_scale_" + juce::String (s, 2));
        uitest::saveRender (r, "rocker_scale_" + juce::String (s, 2));
    }
}

} // namespace
