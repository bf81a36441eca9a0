/*
 * Builds the plugin window. It loads the embedded images, installs the look-and-feel, and adds the
 * faceplate, the preset bar with its side-chain and link chips, both units and the shared readout.
 * It then restores the stored scale and starts a 16 ms timer. resized scales the bar and faceplate
 * from the window width. Once the constructor has finished sizing, resized also remakes the shrunk
 * images and stores the scale in the state. The timer measures the elapsed time and passes it to
 * tick.
 */
#include "editor/PluginEditor.h"

#include "editor/EmbeddedImage.h"

#include <cmath>

namespace
{
const juce::Identifier uiScaleId ("uiScale");

const char* const stereoLinkOnTooltip =
    "Stereo link: ON. The two units work as a stereo pair: turn a control on either unit and the other follows, "
    "and the detectors are linked so the image holds.";
const char* const stereoLinkOffTooltip =
    "Stereo link: OFF. The two units are independent (dual mono), like two separate boxes. Switching it on copies "
    "the top unit's settings onto the bottom unit.";

// The stored window scale, limited to the window's range; a missing or
// unreadable value gives the default.
float storedScale (const juce::ValueTree& state)
{
    // Read as a double and cast; a NaN gives the default, any other value is clamped to 0.35 ...
    // 1.0, e.g. 1.4 gives 1.0.
    const auto s = (float) (double) state.getProperty (uiScaleId, (double) VornClampAudioProcessorEditor::defaultScale);
    if (std::isnan (s))
        return VornClampAudioProcessorEditor::defaultScale;
    return juce::jlimit (VornClampAudioProcessorEditor::minScale, VornClampAudioProcessorEditor::maxScale, s);
}
} // namespace

VornClampAudioProcessorEditor::VornClampAudioProcessorEditor (VornClampAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      presetBar (p.presets),
      tooltipWindow (this, 700)
{
    knobShadow = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (knob_shadow_png));
    knobSkirt = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (knob_skirt_png));
    knobLight = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (knob_light_png));
    knobCap = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (knob_cap_png));
    keyImage = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (key_png));
    rockerOn = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (rocker_on_png));
    rockerOff = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (rocker_off_png));
    keyDarkImage = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (key_dark_png));

    laf.setPanelColours();
    setLookAndFeel (&laf);

    addAndMakeVisible (faceplate);
    addAndMakeVisible (presetBar);

    // The chip polls the side-chain status the audio thread publishes.
    sidechainChip = std::make_unique<vorn::SidechainChip> (
        *audioProcessor.apvts.getParameter ("scExternal"),
        [&p] { return p.scLevelDb.load (std::memory_order_relaxed); },
        [&p] { return p.scActive.load (std::memory_order_relaxed); });
    // The chip's two functions load atomics the audio thread writes, relaxed.
    presetBar.setLeftChip (sidechainChip.get(), vorn::SidechainChip::widthFor);

    linkChip = std::make_unique<vorn::LinkChip> (*audioProcessor.apvts.getParameter ("stereoLink"),
                                                 stereoLinkOnTooltip, stereoLinkOffTooltip);
    presetBar.setRightChip (linkChip.get(), vorn::LinkChip::widthFor);

    buildUnit (0);
    buildUnit (1);

    // Added after both units, so it sits above their controls.
    faceplate.addAndMakeVisible (readout);

    const float s = storedScale (audioProcessor.apvts.state);

    setResizable (true, true);
    // The minimum is the smallest scale: 0.35 x 2800 = 980 and 0.35 x 590 ≈ 206. The maximum is
    // the design size.
    setResizeLimits (980, 206, designWidth, designHeight);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // E.g. the default 0.5 gives 1400 x 295.
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
    // Set only after setSize, so the resized calls during construction skip resampling; the call
    // below then does it once.
    scaleReady = true;
    resampleForWindow();

    lastTimerMs = juce::Time::getMillisecondCounterHiRes();
    // Brings the lamps up to the current state before the first timer step, without advancing the
    // clock.
    tick (0.0f);
    startTimer (timerPeriodMs);
}

VornClampAudioProcessorEditor::~VornClampAudioProcessorEditor()
{
    // Stopped first so no tick runs while the members are torn down.
    stopTimer();
    // laf is a member, so it is unhooked here, before it is destroyed.
    setLookAndFeel (nullptr);
}

void VornClampAudioProcessorEditor::paint (juce::Graphics&)
{
    // The preset bar and the faceplate cover the window.
}

void VornClampAudioProcessorEditor::resized()
{
    // The scale comes from the width alone; the fixed aspect ratio keeps the height in step.
    const float s = (float) getWidth() / (float) designWidth;

    presetBar.setBounds (0, 0, designWidth, barHeight);
    // The bar keeps its design-size layout and is only transformed.
    presetBar.setTransform (juce::AffineTransform::scale (s));

    // The faceplate starts below the scaled bar.
    faceplate.placeInWindow (s, (float) barHeight * s);

    // The constructor passes through the smallest size on its way to the
    // stored one; the copies wait for the size it ends at.
    if (scaleReady)
    {
        resampleForWindow();
        audioProcessor.apvts.state.setProperty (uiScaleId, (double) s, nullptr);
    }
}

void VornClampAudioProcessorEditor::resampleForWindow()
{
    // Reads four images starting at knobShadow, which relies on the four knob layers being
    // consecutive members.
    knobLayersAtWindowScale.makeFor (&knobShadow, 4, (float) getWidth() / (float) designWidth);
    faceplate.resampleForWindow();
}

void VornClampAudioProcessorEditor::timerCallback()
{
    advanceTimer (juce::Time::getMillisecondCounterHiRes());
}

void VornClampAudioProcessorEditor::advanceTimer (double nowMs)
{
    // E.g. a 250 ms stall advances the clock by only 0.1 s, and a backwards step gives 0.
    const double dt = juce::jlimit (0.0, maxTimerStepSeconds, (nowMs - lastTimerMs) / 1000.0);
    lastTimerMs = nowMs;
    tick ((float) dt);
}

