#include "editor/UnitPanel.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

namespace
{
float rawOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* raw = tree.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return 0.0f;
}

// Sets a parameter to a value in its own units inside one change gesture,
// unless it already holds that value.
void writeIfDifferent (juce::RangedAudioParameter* param, float value)
{
    if (param == nullptr)
        return;
    const float target = param->convertTo0to1 (value);
    if (std::abs (target - param->getValue()) < 1.0e-6f)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (target);
    param->endChangeGesture();
}

juce::String choiceName (juce::AudioProcessorValueTreeState& tree, const char* name, int unit, int index)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (VornClampAudioProcessor::pid (name, unit))))
        return choice->choices[index];
    return {};
}
} // namespace

namespace UnitPanel
{
juce::String readoutPrefix (int unit)
{
    return unit == 0 ? "L " : "R ";
}

int detectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit)
{
    return juce::roundToInt (rawOf (tree, VornClampAudioProcessor::pid ("detector", unit)))
           + (rawOf (tree, "link") > 0.5f ? 4 : 0);
}

void setDetectorKeyIndex (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    writeIfDifferent (tree.getParameter (VornClampAudioProcessor::pid ("detector", unit)), (float) (index % 4));
    writeIfDifferent (tree.getParameter ("link"), index > 3 ? 1.0f : 0.0f);
}

juce::String ratioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    return readoutPrefix (unit) + choiceName (tree, "ratio", unit, index);
}

juce::String detectorReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    const bool linked = index > 3;
    const auto c = index % 4 == 0 ? juce::String() : choiceName (tree, "detector", unit, index % 4);
    juce::String part;
    if (c.isEmpty())
        part = linked ? "Link" : "Norm";
    else
        part = linked ? "Link + " + c : c;
    return readoutPrefix (unit) + "DETECTOR: " + part;
}

juce::String audioReadout (juce::AudioProcessorValueTreeState& tree, int unit, int index)
{
    return readoutPrefix (unit) + "AUDIO: " + choiceName (tree, "audio", unit, index);
}
} // namespace UnitPanel

// Building one unit panel: every control of the unit, placed on the faceplate,
// titled, tooltipped and bound to its parameter, then the unit's lamp layer.

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

constexpr int keyY = 159;
constexpr int keyWidth = 82;
constexpr int keyHeight = 46;

// The point under the centre of a key's bottom edge, where its readout shows.
juce::Point<int> readoutPoint (const juce::Component& key)
{
    return { key.getX() + key.getWidth() / 2, key.getY() + key.getHeight() };
}

std::unique_ptr<ButtonAttachment> attachButton (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                juce::Button& button)
{
    if (tree.getParameter (id) == nullptr)
        return {};
    return std::make_unique<ButtonAttachment> (tree, id, button);
}
} // namespace

void VornClampAudioProcessorEditor::buildUnit (int u)
{
    auto& unit = units[(size_t) u];
    auto& tree = audioProcessor.apvts;
    const int dy = Panel::unitPanelStride * u;
    const auto id = [u] (const char* name) { return VornClampAudioProcessor::pid (name, u); };

    // Knobs: input, attack, release, output.
    const char* const knobParams[4] = { "input", "attack", "release", "output" };
    const juce::Point<float> knobCentres[4] = { Panel::inputKnob, Panel::attackKnob, Panel::releaseKnob, Panel::outputKnob };
    for (size_t k = 0; k < 4; ++k)
    {
        auto knob = std::make_unique<CreamKnob> (&knobShadow, &knobLayersAtWindowScale);
        const auto c = knobCentres[k];
        knob->setBounds (juce::Rectangle<float> (c.x - 125.5f, c.y - 125.5f + (float) dy, 251.0f, 251.0f)
                             .getSmallestIntegerContainer());

        auto* param = tree.getParameter (id (knobParams[k]));
        if (param != nullptr)
            knob->setTitle (param->getName (32));

        faceplate.addAndMakeVisible (*knob);
        if (param != nullptr)
        {
            unit.knobAttachments[k] = std::make_unique<SliderAttachment> (tree, id (knobParams[k]), *knob);
            knob->setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()),
                                             juce::ModifierKeys::altModifier);
        }
        knob->setPopupDisplayEnabled (true, true, &faceplate, 1200);
        unit.knobs[k] = std::move (knob);
    }

    // Stepping keys: ratio, detector, audio.
    auto makeKey = [&] (const char* name, int steps, int x, const char* tip) -> std::unique_ptr<KeyButton>
    {
        auto* param = tree.getParameter (id (name));
        if (param == nullptr)
            return {};
        auto key = std::make_unique<KeyButton> (*param, keyImage, steps);
        key->setBounds (x, keyY + dy, keyWidth, keyHeight);
        key->setTooltip (tip);
        return key;
    };
    unit.ratioKey = makeKey ("ratio", 8, 1094,
                             "Ratio: 1:1, 2:1, 3:1, 4:1, 6:1, 10:1 Opto, 20:1, Nuke (right-click steps back)");
    unit.detectorKey = makeKey ("detector", 8, 1229, "Detector: Norm, HP, 6K band, HP + 6K, then the same with Link");
    unit.audioKey = makeKey ("audio", 6, 1379, "Audio: Norm, HP, Dist 2, Dist 2 + HP, Dist 3, Dist 3 + HP");

    // The detector key steps through detector choice x detector link.
    if (unit.detectorKey != nullptr)
    {
        unit.detectorKey->getIndex = [this, u] { return UnitPanel::detectorKeyIndex (audioProcessor.apvts, u); };
        unit.detectorKey->setIndex = [this, u] (int i) { UnitPanel::setDetectorKeyIndex (audioProcessor.apvts, u, i); };
    }

    // After a step the readout names the new setting below the key.
    auto onStep = [this, u] (KeyButton* key, juce::String (*text) (juce::AudioProcessorValueTreeState&, int, int))
    {
        if (key != nullptr)
        {
            const auto at = readoutPoint (*key);
            key->onStep = [this, u, at, text] (int i) { readout.show (text (audioProcessor.apvts, u, i), at); };
        }
    };
    onStep (unit.ratioKey.get(), UnitPanel::ratioReadout);
    onStep (unit.detectorKey.get(), UnitPanel::detectorReadout);
    onStep (unit.audioKey.get(), UnitPanel::audioReadout);

    for (auto* key : { unit.ratioKey.get(), unit.detectorKey.get(), unit.audioKey.get() })
        if (key != nullptr)
            faceplate.addAndMakeVisible (*key);

    // Stereo Image Link key: the top unit only.
    if (u == 0)
    {
        unit.imageLinkKey = std::make_unique<LatchKey> (keyImage);
        unit.imageLinkKey->setBounds (251, 177, keyWidth, keyHeight);
        unit.imageLinkKey->setTooltip (
            "Stereo Image Link: both units are driven by the summed L+R detector (lamps on both units light)");
        faceplate.addAndMakeVisible (*unit.imageLinkKey);
        unit.imageLinkAttachment = attachButton (tree, "imageLink", *unit.imageLinkKey);
    }

    unit.britishKey = std::make_unique<LatchKey> (keyImage);
    unit.britishKey->setBounds (379, 177 + dy, keyWidth, keyHeight);
    unit.britishKey->setTooltip ("British Mode: \"all buttons in\" style compression (lamp on = in)");
    faceplate.addAndMakeVisible (*unit.britishKey);
    unit.britishAttachment = attachButton (tree, id ("british"), *unit.britishKey);

    // Power rocker, centred on its panel position at the image's own size.
    unit.powerRocker = std::make_unique<ImageToggle> (rockerOn, rockerOff);
    const int rw = rockerOn.getWidth(), rh = rockerOn.getHeight();
    unit.powerRocker->setBounds (2595 - rw / 2, 135 + dy - rh / 2, rw, rh);
    unit.powerRocker->setTitle (u == 0 ? "Power L" : "Power R");
    faceplate.addAndMakeVisible (*unit.powerRocker);
    unit.powerAttachment = attachButton (tree, id ("power"), *unit.powerRocker);

    unit.bypassKey = std::make_unique<LatchKey> (keyDarkImage);
    unit.bypassKey->setBounds (611, 97 + dy, 58, 30);
    unit.bypassKey->setTooltip ("Bypass (lamp on = bypassed)");

    unit.linkLegend.setBounds (1226, 112 + dy, 92, 30);
    unit.linkLegend.setTooltip ("Detector link (both units)");

    faceplate.addAndMakeVisible (*unit.bypassKey);
    faceplate.addAndMakeVisible (unit.linkLegend);
    unit.bypassAttachment = attachButton (tree, id ("bypass"), *unit.bypassKey);
    unit.linkAttachment = attachButton (tree, "link", unit.linkLegend);

    // The lamp layer lies over the whole panel, above every control.
    unit.lampSources = lampSources (audioProcessor, u);
    unit.leds.isBottom = u == 1;
    unit.leds.setBounds (0, dy, Panel::unitPanelWidth, Panel::unitPanelHeight);
    faceplate.addAndMakeVisible (unit.leds);
}

void VornClampAudioProcessorEditor::tick (float dt)
{
    clock += (double) dt;

    // The two link switches are global: read once, they serve both units.
    LampReadings readings[2] = { readLamps (units[0].lampSources), readLamps (units[1].lampSources) };
    readings[1].link = readings[0].link;
    readings[1].imageLink = readings[0].imageLink;

    for (int u = 0; u < 2; ++u)
    {
        auto& unit = units[(size_t) u];
        stepLamps (unit.leds, unit.grShown, unit.thdUntil, unit.redUntil, readings[u], clock, dt);
    }
}
