// Both unit panels as the editor builds them: every control's place, title,
// tooltip and parameter, the stepping keys with their readout, the controls
// operated with a real mouse, and the lamps through the editor's clock step.

#include "EngineTestSupport.h"
#include "UiTestSupport.h"

#include "editor/PluginEditor.h"

namespace
{
using uitest::Mouse;
using R = juce::Rectangle<int>;

class UnitPanelTest : public testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<VornClampAudioProcessorEditor> (processor); }
    void TearDown() override { editor.reset(); }

    VornClampAudioProcessorEditor::Unit& unit (int u) { return editor->units[(size_t) u]; }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float value (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    void set (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // A faceplate design point in the editor window's pixels.
    juce::Point<float> windowPoint (float x, float y) const
    {
        const float s = (float) editor->getWidth() / 2800.0f;
        return { x * s, (y + 70.0f) * s };
    }

    VornClampAudioProcessor processor;
    std::unique_ptr<VornClampAudioProcessorEditor> editor;
};
} // namespace

TEST_F (UnitPanelTest, EveryControlSitsAtItsPlaceOnBothUnits)
{
    for (int u = 0; u < 2; ++u)
    {
        SCOPED_TRACE (u);
        auto& un = unit (u);
        const int dy = 262 * u;
        const R knobs[] = { { 1522, 15, 252, 252 }, { 1766, 15, 252, 252 }, { 2010, 15, 252, 252 }, { 2254, 15, 252, 252 } };
        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_NE (un.knobs[k], nullptr);
            EXPECT_EQ (un.knobs[k]->getBounds(), knobs[k].translated (0, dy));
        }
        ASSERT_NE (un.ratioKey, nullptr);
        ASSERT_NE (un.detectorKey, nullptr);
        ASSERT_NE (un.audioKey, nullptr);
        EXPECT_EQ (un.ratioKey->getBounds(), R (1094, 159 + dy, 82, 46));
        EXPECT_EQ (un.detectorKey->getBounds(), R (1229, 159 + dy, 82, 46));
        EXPECT_EQ (un.audioKey->getBounds(), R (1379, 159 + dy, 82, 46));
        EXPECT_EQ (un.britishKey->getBounds(), R (379, 177 + dy, 82, 46));
        EXPECT_EQ (un.powerRocker->getBounds(), R (2549, 71 + dy, 93, 129));
        EXPECT_EQ (un.bypassKey->getBounds(), R (611, 97 + dy, 58, 30));
        EXPECT_EQ (un.linkLegend.getBounds(), R (1226, 112 + dy, 92, 30));
        EXPECT_EQ (un.leds.getBounds(), R (0, dy, 2800, 258));
        EXPECT_EQ (un.leds.isBottom, u == 1);
    }
    ASSERT_NE (unit (0).imageLinkKey, nullptr);
    EXPECT_EQ (unit (0).imageLinkKey->getBounds(), R (251, 177, 82, 46));
    EXPECT_EQ (unit (1).imageLinkKey, nullptr);
    EXPECT_EQ (unit (1).imageLinkAttachment, nullptr);

    // Nothing on the bottom unit answers where the top unit's image link key sits.
    EXPECT_EQ (editor->faceplate.getComponentAt (juce::Point<int> (292, 439 + 23)), &editor->faceplate);
    EXPECT_EQ (editor->faceplate.getComponentAt (juce::Point<int> (292, 200)), unit (0).imageLinkKey.get());
}

TEST_F (UnitPanelTest, ControlsStackInBuildOrderUnderTheirLampLayerAndTheReadout)
{
    auto& fp = editor->faceplate;
    auto order = [&fp] (const juce::Component& c) { return fp.getIndexOfChildComponent (&c); };
    int last = -1;
    for (int u = 0; u < 2; ++u)
    {
        auto& un = unit (u);
        std::vector<const juce::Component*> stack;
        for (auto& k : un.knobs)
            stack.push_back (k.get());
        stack.insert (stack.end(), { un.ratioKey.get(), un.detectorKey.get(), un.audioKey.get() });
        if (un.imageLinkKey != nullptr)
            stack.push_back (un.imageLinkKey.get());
        stack.insert (stack.end(), { un.britishKey.get(), un.powerRocker.get(), un.bypassKey.get(), &un.linkLegend, &un.leds });
        for (auto* c : stack)
        {
            EXPECT_GT (order (*c), last);
            last = order (*c);
        }
    }
    EXPECT_EQ (order (editor->readout), fp.getNumChildComponents() - 1);
}

TEST_F (UnitPanelTest, TitlesAndTooltips)
{
    const char* knobTitles[2][4] = { { "Input L", "Attack L", "Release L", "Output L" },
                                     { "Input R", "Attack R", "Release R", "Output R" } };
    for (int u = 0; u < 2; ++u)
    {
        auto& un = unit (u);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (un.knobs[k]->getTitle(), knobTitles[u][k]);
        EXPECT_EQ (un.powerRocker->getTitle(), u == 0 ? "Power L" : "Power R");
        EXPECT_TRUE (un.powerRocker->getTooltip().isEmpty());
        EXPECT_EQ (un.ratioKey->getTooltip(),
                   "Ratio: 1:1, 2:1, 3:1, 4:1, 6:1, 10:1 Opto, 20:1, Nuke (right-click steps back)");
        EXPECT_EQ (un.detectorKey->getTooltip(), "Detector: Norm, HP, 6K band, HP + 6K, then the same with Link");
        EXPECT_EQ (un.audioKey->getTooltip(), "Audio: Norm, HP, Dist 2, Dist 2 + HP, Dist 3, Dist 3 + HP");
        EXPECT_EQ (un.britishKey->getTooltip(), "British Mode: \"all buttons in\" style compression (lamp on = in)");
        EXPECT_EQ (un.bypassKey->getTooltip(), "Bypass (lamp on = bypassed)");
        EXPECT_EQ (un.linkLegend.getTooltip(), "Detector link (both units)");
        for (auto& knob : un.knobs)
        {
            EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
            EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 5.0);
        }
    }
    EXPECT_EQ (unit (0).imageLinkKey->getTooltip(),
               "Stereo Image Link: both units are driven by the summed L+R detector (lamps on both units light)");
}

TEST_F (UnitPanelTest, DetectorKeyStepsThroughDetectorAndLinkAndNamesIt)
{
    set ("detector_1", 2.0f);
    set ("link", 1.0f);
    auto& key = *unit (0).detectorKey;
    key.step (+1);
    EXPECT_FLOAT_EQ (value ("detector_1"), 3.0f);
    EXPECT_FLOAT_EQ (value ("link"), 1.0f);
    EXPECT_EQ (editor->readout.text, "L DETECTOR: Link + HP + 6K Band");
    EXPECT_EQ (editor->readout.getBounds().getCentreX(), 1270);
    EXPECT_EQ (editor->readout.getY(), 211);

    key.step (+1); // wraps to 0: detector and link both off
    EXPECT_FLOAT_EQ (value ("detector_1"), 0.0f);
    EXPECT_FLOAT_EQ (value ("link"), 0.0f);
    EXPECT_EQ (editor->readout.text, "L DETECTOR: Norm");
    EXPECT_FALSE (unit (0).linkLegend.getToggleState());
    EXPECT_FALSE (unit (1).linkLegend.getToggleState());

    // The bottom unit's key stepping into the linked half links both units.
    set ("detector_2", 3.0f);
    unit (1).detectorKey->step (+1);
    EXPECT_FLOAT_EQ (value ("link"), 1.0f);
    EXPECT_TRUE (unit (0).linkLegend.getToggleState());
    EXPECT_TRUE (unit (1).linkLegend.getToggleState());
    EXPECT_EQ (editor->readout.text, "R DETECTOR: Link");
    EXPECT_EQ (editor->readout.getY(), 205 + 262 + 6);
    editor->tick (0.0f);
    EXPECT_TRUE (unit (0).leds.detLink);
    EXPECT_TRUE (unit (1).leds.detLink);
}

TEST_F (UnitPanelTest, RatioAndAudioKeysNameTheirNewChoice)
{
    set ("ratio_2", 0.0f);
    unit (1).ratioKey->step (-1);
    EXPECT_FLOAT_EQ (value ("ratio_2"), 7.0f);
    EXPECT_EQ (editor->readout.text, "R Nuke");
    EXPECT_EQ (editor->readout.getBounds().getCentreX(), 1135);
    EXPECT_EQ (editor->readout.getY(), 473);
    EXPECT_FLOAT_EQ (editor->readout.getAlpha(), 1.0f);

    unit (0).audioKey->step (+1);
    EXPECT_FLOAT_EQ (value ("audio_1"), 1.0f);
    EXPECT_EQ (editor->readout.text, "L AUDIO: HP");
    EXPECT_EQ (editor->readout.getBounds().getCentreX(), 1420);
}

TEST_F (UnitPanelTest, EveryControlOperatesWithTheMouse)
{
    // The editor inside a plain window, as a host's view holds it.
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    Mouse mouse (window);
    ASSERT_TRUE (mouse.ok());

    struct Toggle { const char* id; juce::Point<float> at; };
    const Toggle toggles[] = {
        { "imageLink", { 292, 200 } }, { "british_1", { 420, 200 } }, { "british_2", { 420, 462 } },
        { "power_1", { 2595, 135 } },  { "power_2", { 2595, 397 } },  { "bypass_1", { 640, 112 } },
        { "bypass_2", { 640, 374 } },  { "link", { 1272, 127 } },
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.id);
        const float before = value (t.id);
        mouse.click (windowPoint (t.at.x, t.at.y));
        EXPECT_FLOAT_EQ (value (t.id), 1.0f - before);
        mouse.click (windowPoint (t.at.x, t.at.y));
        EXPECT_FLOAT_EQ (value (t.id), before);
    }

    struct Key { const char* id; juce::Point<float> at; float after; };
    const Key keys[] = { { "ratio_1", { 1135, 182 }, 5.0f }, { "ratio_2", { 1135, 444 }, 5.0f },
                         { "audio_1", { 1420, 182 }, 1.0f }, { "detector_2", { 1270, 444 }, 1.0f } };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.id);
        mouse.click (windowPoint (k.at.x, k.at.y));
        EXPECT_FLOAT_EQ (value (k.id), k.after);
    }

    // A knob dragged upwards turns up.
    for (const char* id : { "input_1", "output_2" })
    {
        SCOPED_TRACE (id);
        const auto c = juce::String (id) == "input_1" ? juce::Point<float> (1648, 141) : juce::Point<float> (2380, 403);
        const float before = value (id);
        mouse.down (windowPoint (c.x, c.y));
        for (int i = 1; i <= 10; ++i)
            mouse.drag (windowPoint (c.x, c.y - 8.0f * (float) i));
        mouse.up (windowPoint (c.x, c.y - 80.0f));
        EXPECT_GT (value (id), before + 1.0f);
    }
}

TEST_F (UnitPanelTest, LampsFollowTheSettingsAndTheMeterBlock)
{
    set ("imageLink", 1.0f);
    set ("british_2", 1.0f);
    set ("ratio_1", 7.0f);
    set ("audio_2", 3.0f);
    processor.meters[0].grDb = 9.9f;
    processor.meters[1].outDb = 0.0f;
    editor->tick (0.016f);

    auto& top = unit (0).leds;
    auto& bottom = unit (1).leds;
    EXPECT_TRUE (top.imageLink);
    EXPECT_TRUE (bottom.imageLink);
    EXPECT_TRUE (bottom.british);
    EXPECT_FALSE (top.british);
    EXPECT_EQ (top.ratio, 7);
    EXPECT_TRUE (bottom.audHP);
    EXPECT_TRUE (bottom.audDist2);
    EXPECT_FLOAT_EQ (top.gr, 9.9f);
    EXPECT_TRUE (bottom.redline);
    EXPECT_FALSE (top.redline);

    // The hold and the fall run on the editor clock.
    processor.meters[0].grDb = 0.0f;
    processor.meters[1].outDb = -10.0f;
    for (int i = 0; i < 3; ++i)
        editor->tick (0.1f);
    EXPECT_NEAR (top.gr, 0.9f, 1e-3f);
    EXPECT_FALSE (bottom.redline);

    set ("power_1", 0.0f);
    editor->tick (0.016f);
    EXPECT_FALSE (top.powered);
    EXPECT_TRUE (bottom.powered);
}

TEST_F (UnitPanelTest, RendersWithLampsLitByACompressingSignalAndAReadout)
{
    // A compressing, hot signal through the processor; both units light up.
    set ("link", 0.0f);
    set ("imageLink", 0.0f);
    set ("input_1", 6.0f);
    set ("input_2", 7.0f);
    set ("audio_1", 4.0f);
    set ("ratio_2", 3.0f);
    set ("detector_2", 3.0f);
    set ("bypass_2", 1.0f);
    enginetest::setLayout (processor, 2, 0);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int n = 0;
    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.15f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (n + i) / 48000.0));
        n += 512;
        processor.processBlock (buffer, midi);
        editor->tick (512.0f / 48000.0f);
    }
    EXPECT_GT (unit (0).leds.gr, 0.75f);
    EXPECT_GT (unit (1).leds.gr, 0.75f);

    unit (0).ratioKey->step (+1);
    editor->tick (0.016f);
    const auto img = uitest::render (*editor);
    EXPECT_EQ (img.getWidth(), 1400);
    uitest::saveRender (img, "panels_lit_scale_0.50");

    // The top unit's lamp region at full size, to look at the lamps closely.
    editor->setSize (2800, 590);
    const auto full = uitest::render (*editor);
    uitest::saveRender (full.getClippedImage ({ 200, 70, 1400, 520 }), "panels_lamps_detail");

    // The readout bubble sits in front of everything, below the ratio key.
    const auto& r = editor->readout;
    EXPECT_EQ (r.text, "L 10:1 Opto");
    const auto bubble = full.getPixelAt (r.getX() + 6, 70 + r.getY() + 19);
    EXPECT_LT (bubble.getBrightness(), 0.2f);
}
