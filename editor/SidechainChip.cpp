/*
 * A two-state chip bound to the side-chain parameter that also shows whether a key signal arrives.
 * The attachment callback sets on and repaints, and a mouse-up writes the clicked state as one
 * gesture. A 33 ms timer polls the two supplied functions: it turns the level into a decaying
 * flash value, advances a pulse phase and refreshes the tooltip when the arriving state flips. The
 * timer repaints only while on. paint picks the status dot's colour and brightness from on,
 * signalShown, flash and phase.
 */
#include "editor/SidechainChip.h"
#include "editor/ChipStyle.h"

#include <cmath>

namespace vorn
{
namespace
{
const juce::Colour dotOff (0xff2a333c);
const juce::Colour dotKey (0xff53e06a);
const juce::Colour dotWaiting (0xffe0a030);
} // namespace

const char* const SidechainChip::offTooltipText =
    "Side-chain: OFF. The compressor listens to its own input. Click EXT to key it from your DAW's side-chain.";
const char* const SidechainChip::externalTooltipText =
    "Side-chain: EXTERNAL. The compressor listens to the side-chain input your DAW sends to this plugin "
    "(amber dot = no side-chain signal arriving, green = key signal arriving; it flashes brighter on each hit).";

SidechainChip::SidechainChip (juce::RangedAudioParameter& parameter, std::function<float()> levelDbFunction,
                              std::function<bool()> activityFunction)
    : attachment (parameter,
                  [this] (float v)
                  {
                      on = v > 0.5f;
                      repaint();
                  },
                  nullptr),
      levelDb (std::move (levelDbFunction)),
      signalArriving (std::move (activityFunction))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
    // Called after sendInitialUpdate, so the tooltip matches the initial value.
    updateTooltip();
    startTimer (33);
}

SidechainChip::~SidechainChip() { stopTimer(); }

// E.g. a 40 px high chip is 256 px wide.
int SidechainChip::widthFor (int height) { return juce::roundToInt ((float) height * 6.4f); }

void SidechainChip::updateTooltip() { setTooltip (on ? externalTooltipText : offTooltipText); }

void SidechainChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SidechainChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SidechainChip::mouseUp (const juce::MouseEvent& e)
{
    const auto wanted = chip::clickedState (*this, e, on);
    if (! wanted)
        return;

    on = *wanted;
    attachment.setValueAsCompleteGesture (on ? 1.0f : 0.0f);
    updateTooltip();
    repaint();
}

void SidechainChip::timerCallback()
{
    // A missing function reads as no signal; a missing level function leaves the target at 0.
    const bool sig = signalArriving ? signalArriving() : false;

    float target = 0.0f;
    if (levelDb)
        target = juce::jlimit (0.0f, 1.0f, (levelDb() + 60.0f) / 48.0f);

    // Jumps up at once to a higher level, otherwise decays by 15% per tick; e.g. 1.0 falls to
    // about 0.44 after five ticks.
    flash = target > flash ? target : flash * 0.85f;
    // 0.12 rad per tick: one sine period takes about 52 ticks, roughly 1.7 s.
    phase += 0.12;

    if (sig != signalShown)
    {
        signalShown = sig;
        updateTooltip();
    }

    // While off the dot is a static grey, so there is nothing to animate.
    if (on)
        repaint();
}

void SidechainChip::paint (juce::Graphics& g)
{
    const chip::Geometry geo (getLocalBounds());
    chip::paintFrame (g, geo, hovered);

    // Status dot: grey while internal, amber pulse while waiting for a key,
    // green at the key's level while one arrives.
    const float c = 0.5f * geo.H;
    const float d = 4.2f * geo.u;

    juce::Colour colour = dotOff;
    float k = 0.0f;
    if (on && signalShown)
    {
        colour = dotKey;
        // The green brightness follows flash, never below 0.35.
        k = juce::jlimit (0.35f, 1.0f, flash);
    }
    else if (on)
    {
        colour = dotWaiting;
        // The amber pulse swings between 0.30 and 0.80.
        k = 0.55f + 0.25f * std::sin ((float) phase);
    }

    auto body = colour;
    if (k > 0.0f)
    {
        const float halo = 3.2f * d;
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f * k), c, c, colour.withAlpha (0.0f), c + halo, c, true));
        g.fillEllipse (c - halo, c - halo, 2.0f * halo, 2.0f * halo);
        // At k = 1 the body keeps the full colour; lower k moves it towards the off grey.
        body = colour.interpolatedWith (dotOff, 1.0f - k);
    }

    g.setColour (body);
    g.fillEllipse (c - d, c - d, 2.0f * d, 2.0f * d);

    // A small highlight, brighter while the dot is lit.
    g.setColour (juce::Colours::white.withAlpha (k > 0.0f ? 0.45f : 0.10f));
    g.fillEllipse (juce::Rectangle<float> (0.9f * d, 0.7f * d).withCentre ({ c - 0.3f * d, c - 0.35f * d }));

    // The label starts 9u right of the dot's edge.
    const float x0 = c + d + 9.0f * geo.u;
    chip::paintLabelAndSegments (g, geo, x0, "SIDECHAIN", "EXT", on);
}

} // namespace vorn
