#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PanelStyle.h"

// The shape shared by the two chips in the preset bar: a dark rounded body,
// an icon, a label and two segments (OFF on the left, the "on" state on the
// right). All geometry follows the chip's height through u = height / 38.
namespace vorn::chip
{

struct Geometry
{
    explicit Geometry (juce::Rectangle<int> bounds)
        : W ((float) bounds.getWidth()), H ((float) bounds.getHeight()), u (H / 38.0f)
    {
        const float width = 46.0f * u;
        const float height = H - 10.0f * u;
        const float top = 0.5f * H - 0.5f * height;
        onSegment = { W - 5.0f * u - width, top, width, height };
        offSegment = onSegment.withX (onSegment.getX() - width - 2.0f * u);
    }

    float W, H, u;
    juce::Rectangle<float> offSegment, onSegment;
};

// Left and top edges inside, right and bottom edges outside.
inline bool segmentContains (juce::Rectangle<float> segment, juce::Point<float> p)
{
    return p.x >= segment.getX() && p.y >= segment.getY() && p.x < segment.getRight() && p.y < segment.getBottom();
}

// Which state a click at p asks for: a segment selects itself, anywhere else
// toggles.
inline bool wantedState (const Geometry& geo, juce::Point<float> p, bool on)
{
    if (segmentContains (geo.offSegment, p))
        return false;
    if (segmentContains (geo.onSegment, p))
        return true;
    return ! on;
}

// The state a mouse release on the chip asks for, or nothing when it was
// released outside the chip or on the segment already selected.
inline std::optional<bool> clickedState (const juce::Component& chip, const juce::MouseEvent& e, bool on)
{
    if (! chip.getLocalBounds().contains (e.getPosition()))
        return {};

    const bool wanted = wantedState (Geometry (chip.getLocalBounds()), e.position, on);
    if (wanted == on)
        return {};
    return wanted;
}

inline juce::Rectangle<float> reducedByHalf (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
             juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

// Body, top shade and outline.
inline void paintFrame (juce::Graphics& g, const Geometry& geo, bool hovered)
{
    const juce::Rectangle<float> body (0.0f, 0.0f, geo.W, geo.H);
    const float corner = 0.5f * geo.H;

    g.setColour (juce::Colour (0xff0b1015));
    g.fillRoundedRectangle (body, corner);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 7.0f * geo.u, false));
    g.fillRoundedRectangle (body, corner);

    g.setColour (hovered ? accent.withAlpha (0.75f) : line);
    g.drawRoundedRectangle (reducedByHalf (body), corner, 1.2f * geo.u);
}

// The label from x0 up to 6u before the OFF segment, then both segments.
inline void paintLabelAndSegments (juce::Graphics& g, const Geometry& geo, float x0, const juce::String& label,
                                   const juce::String& onText, bool on)
{
    g.setFont (font (12.0f * geo.u, true, 0.18f));
    g.setColour (accent);
    g.drawText (label, juce::Rectangle<float> (x0, 0.0f, geo.offSegment.getX() - x0 - 6.0f * geo.u, geo.H),
                juce::Justification::centredLeft, false);

    const auto segmentFont = font (11.5f * geo.u, true, 0.14f);

    const auto paintSegment = [&] (juce::Rectangle<float> segment, const juce::String& segmentText, bool selected)
    {
        const float corner = 0.5f * segment.getHeight();
        if (selected)
        {
            g.setColour (juce::Colour (0xff2b3b4b));
            g.fillRoundedRectangle (segment, corner);
            g.setColour (accent.withAlpha (0.55f));
            g.drawRoundedRectangle (reducedByHalf (segment), corner, geo.u);
        }

        g.setFont (segmentFont);
        g.setColour (selected ? text : dim.withAlpha (0.8f));
        g.drawText (segmentText, segment, juce::Justification::centred, false);
    };

    paintSegment (geo.offSegment, "OFF", ! on);
    paintSegment (geo.onSegment, onText, on);
}

} // namespace vorn::chip
