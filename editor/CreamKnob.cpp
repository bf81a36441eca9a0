/*
 * Draws a rotary slider from four stacked layer images, turning only the second by the value times
 * 30 degrees about the centre, and uses window-shrunk copies when windowImages has them for the
 * context's pixel scale. Drags go to the base slider as a virtual pointer that moves by each
 * step's delta, scaled down with Shift, so the slider's press-relative arithmetic sees only the
 * scaled travel.
 */
#include "editor/CreamKnob.h"

#include <cmath>

namespace
{
constexpr float layerCentre = 125.5f;       // centre of a 251 px layer image
constexpr float degreesToRadians = 0.017453292f;
const juce::Colour focusRing { 0x66f2e3b6 };
} // namespace

CreamKnob::CreamKnob (const juce::Image* layers, const WindowSizedImages* windowLayers)
    : images (layers), windowImages (windowLayers)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setMouseDragSensitivity (dragPixelsForFullRange);
    setScrollWheelEnabled (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
}

CreamKnob::~CreamKnob() = default;

void CreamKnob::mouseDown (const juce::MouseEvent& e)
{
    // Both are reset here, or a new drag would carry on from the last drag's virtual position and
    // make the value jump.
    lastMousePos = virtualMousePos = e.position;
    juce::Slider::mouseDown (e);
}

void CreamKnob::mouseDrag (const juce::MouseEvent& e)
{
    auto delta = e.position - lastMousePos;
    lastMousePos = e.position;

    if (e.mods.isShiftDown())
        delta *= fineDragFactor;

    // The slider measures a drag from the press position, so it is handed a
    // position that has travelled the scaled distance: changing Shift mid-drag
    // changes only the rate from then on.
    virtualMousePos += delta;

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (virtualMousePos));
}

bool CreamKnob::hitTest (int x, int y)
{
    // Distance from the centre, edge inclusive: in a 251 px square, point (10, 125) lies about
    // 115.5 px out and misses.
    const float dx = 0.5f * (float) getWidth() - (float) x;
    const float dy = 0.5f * (float) getHeight() - (float) y;
    return std::hypot (dx, dy) <= hitRadius;
}

void CreamKnob::paint (juce::Graphics& g)
{
    const juce::Point<float> c (0.5f * (float) getWidth(), 0.5f * (float) getHeight());

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);

    // In a small window the layers come from copies shrunk for it.
    const auto* shrunk = windowImages != nullptr
                             ? windowImages->forScale (g.getInternalContext().getPhysicalPixelScaleFactor())
                             : nullptr;
    const auto* layers = shrunk != nullptr ? shrunk : images;
    // The copy is drawn scaled up by 1 / copy scale so its pixels land where the full-size layer's
    // would; the centring shift is applied after, in component pixels.
    const auto toLayer = shrunk != nullptr ? juce::AffineTransform::scale (1.0f / windowImages->getCopyScale())
                                           : juce::AffineTransform();

    const auto centred = toLayer.translated (c.x - layerCentre, c.y - layerCentre);
    // For example, value 2.5 gives 75 degrees, about 1.309 rad.
    const float angle = (float) getValue() * degreesPerUnit * degreesToRadians;

    g.drawImageTransformed (layers[0], centred);
    g.drawImageTransformed (layers[1], centred.rotated (angle, c.x, c.y));
    g.drawImageTransformed (layers[2], centred);
    g.drawImageTransformed (layers[3], centred);

    if (hasKeyboardFocus (false))
    {
        g.setColour (focusRing);
        // Radius 109, just outside the 108 px hit disc, in component pixels rather than layer
        // pixels.
        g.drawEllipse (c.x - 109.0f, c.y - 109.0f, 218.0f, 218.0f, 2.0f);
    }
}
