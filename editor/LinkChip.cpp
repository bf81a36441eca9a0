/*
 * Binds a two-state chip to a parameter through a ParameterAttachment. Parameter changes arrive in
 * parameterChanged, which sets on and the tooltip and repaints. A mouse-up asks chip::clickedState
 * for the wanted state and writes it back as one complete gesture. paint draws the shared frame,
 * then two rings with a blue glow while on, then the label and segments to the right of the rings.
 */
#include "editor/LinkChip.h"
#include "editor/ChipStyle.h"

namespace vorn
{

LinkChip::LinkChip (juce::RangedAudioParameter& parameter, juce::String onTooltipText, juce::String offTooltipText)
    : attachment (parameter, [this] (float v) { parameterChanged (v); }, nullptr),
      onTooltip (std::move (onTooltipText)),
      offTooltip (std::move (offTooltipText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Runs parameterChanged once with the current value, so on and the tooltip match the parameter
    // before the first paint.
    attachment.sendInitialUpdate();
}

LinkChip::~LinkChip() = default;

// Width grows in proportion to height, e.g. a 40 px chip is 276 px wide.
int LinkChip::widthFor (int height) { return juce::roundToInt ((float) height * 6.9f); }

void LinkChip::parameterChanged (float value)
{
    // Values above 0.5 count as linked.
    on = value > 0.5f;
    setTooltip (on ? onTooltip : offTooltip);
    repaint();
}

void LinkChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LinkChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LinkChip::mouseUp (const juce::MouseEvent& e)
{
    // An empty result means the click asks for no change, so nothing is written.
    const auto wanted = chip::clickedState (*this, e, on);
    if (! wanted)
        return;

    on = *wanted;
    attachment.setValueAsCompleteGesture (on ? 1.0f : 0.0f);
    setTooltip (on ? onTooltip : offTooltip);
    repaint();
}

void LinkChip::paint (juce::Graphics& g)
{
    const chip::Geometry geo (getLocalBounds());
    const float u = geo.u;
    chip::paintFrame (g, geo, hovered);

    // Two interlocking rings, glowing blue while linked.
    const float cy = 0.5f * geo.H;
    // The ring pair is centred half a chip height plus 2u from the left edge, the two rings
    // sitting 3.6u either side of cx.
    const float cx = 0.5f * geo.H + 2.0f * u;
    const float r = 5.2f * u;
    const juce::Colour ringOn (0xff6fc3ff);

    if (on)
    {
        const float glow = 16.0f * u;
        // A radial gradient from 35% alpha at the centre to clear at radius glow.
        g.setGradientFill (juce::ColourGradient (ringOn.withAlpha (0.35f), cx, cy, ringOn.withAlpha (0.0f), cx + glow, cy, true));
        g.fillEllipse (cx - glow, cy - glow, 2.0f * glow, 2.0f * glow);
    }

    g.setColour (on ? ringOn : juce::Colour (0xff4a5663));
    for (const float ringX : { cx - 3.6f * u, cx + 3.6f * u })
        g.drawEllipse (ringX - r, cy - r, 2.0f * r, 2.0f * r, 1.9f * u);

    // The label starts 9u past the right ring's outer edge.
    const float x0 = cx + 3.6f * u + r + 9.0f * u;
    chip::paintLabelAndSegments (g, geo, x0, "STEREO LINK", "ON", on);
}

} // namespace vorn
