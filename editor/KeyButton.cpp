/*
 * Ties a choice parameter to a key drawn from one image. The attachment reports host changes to
 * parameterChanged, which keeps index in range, and step advances the choice either through the
 * owner's getIndex and setIndex or through the attachment. Clicks and the wheel both go through
 * step.
 */
#include "editor/KeyButton.h"

#include <cmath>

KeyButton::KeyButton (juce::RangedAudioParameter& parameter, const juce::Image& face, int numChoices)
    : attachment (parameter, [this] (float value) { parameterChanged (value); }, nullptr),
      image (&face),
      count (numChoices)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachment.sendInitialUpdate();
}

KeyButton::~KeyButton() = default;

void KeyButton::parameterChanged (float value)
{
    // Rounds, then clamps: with 4 choices a value of 5.3 shows index 3; with no choices index
    // stays 0.
    index = juce::jlimit (0, juce::jmax (0, count - 1), juce::roundToInt (value));
    repaint();
}

void KeyButton::step (int delta)
{
    if (count <= 0)
        return;

    if (getIndex && setIndex)
    {
        // Wraps both ways: index 0, delta -1, count 4 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3.
        const int i = (((getIndex() + delta) % count) + count) % count;
        setIndex (i);
        repaint();
        if (onStep)
            onStep (i);
        return;
    }

    index = (index + delta + count) % count;
    attachment.setValueAsCompleteGesture ((float) index);
    repaint();
    if (onStep)
        onStep (index);
}

void KeyButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void KeyButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;

    // A release off the key steps nothing, so dragging away cancels the press.
    if (e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight())
        step (e.mods.isRightButtonDown() ? -1 : 1);

    repaint();
}

void KeyButton::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelAccum += wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    // Small wheel deltas add up until they reach 0.12, and the remainder is dropped after a step,
    // so three ticks of 0.05 give one step.
    if (std::abs (wheelAccum) >= wheelStepThreshold)
    {
        step (wheelAccum > 0.0f ? 1 : -1);
        wheelAccum = 0.0f;
    }
}

void KeyButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (2.5f, 4.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 8.0f);

    g.setOpacity (1.0f);
    g.drawImageTransformed (*image, juce::AffineTransform::translation (0.0f, pressed ? 1.5f : 0.0f));

    if (pressed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    }
}
