/*
 * Shows a text bubble at a point, then fades it out from a timer. show measures the text, sizes
 * and places the bubble, makes it opaque, records the start time and starts the timer. Each 33 ms
 * tick calls fadeStep, which lowers alpha linearly after the hold and stops the timer at the end.
 */
#include "editor/ModeReadout.h"

namespace
{
const juce::Colour bubbleFill (0xee111111);
const juce::Colour bubbleCream (0xffe9dcb4);
constexpr float cornerSize = 7.0f;

juce::Font readoutFont()
{
    return juce::Font (juce::FontOptions (24.0f, juce::Font::bold));
}
} // namespace

ModeReadout::ModeReadout()
{
    setInterceptsMouseClicks (false, false);
    // Starts invisible; only show makes it opaque.
    setAlpha (0.0f);
}

ModeReadout::~ModeReadout() = default;

void ModeReadout::show (const juce::String& newText, juce::Point<int> p)
{
    text = newText;

    const int measured = (int) juce::GlyphArrangement::getStringBounds (readoutFont(), text).getWidth();
    // The text width plus 30 px of padding, at least 120; e.g. text measuring 200 px gives a 230
    // px bubble.
    const int w = juce::jmax (minBubbleWidth, measured + 30);
    setBounds (p.x - w / 2, p.y + 6, w, bubbleHeight);

    setAlpha (1.0f);
    shownAtMs = juce::Time::getMillisecondCounterHiRes();
    // Restarting the timer on a repeated show restarts the hold from now.
    startTimer (timerPeriodMs);
    repaint();
}

void ModeReadout::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset by 1 px so the 1.5 px outline is not clipped, and clamped at zero for bounds under 2
    // px.
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (bounds.getWidth() - 2.0f, 0.0f),
                                    juce::jmax (bounds.getHeight() - 2.0f, 0.0f));

    g.setColour (bubbleFill);
    g.fillRoundedRectangle (r, cornerSize);
    g.setColour (bubbleCream);
    g.drawRoundedRectangle (r, cornerSize, 1.5f);

    g.setFont (readoutFont());
    g.drawText (text, bounds, juce::Justification::centred, true);
}

void ModeReadout::timerCallback()
{
    fadeStep (juce::Time::getMillisecondCounterHiRes());
}

void ModeReadout::fadeStep (double nowMs)
{
    const double t = (nowMs - shownAtMs) / 1000.0;

    // Past 1.6 s the bubble is fully transparent and the timer stops, so isFading turns false.
    if (t > fadeEndSeconds)
    {
        setAlpha (0.0f);
        stopTimer();
    }
    else if (t > holdSeconds)
    {
        // During the hold alpha stays at 1 from show; e.g. t = 1.4 s gives (1.6 - 1.4) / 0.4 =
        // 0.5.
        setAlpha ((float) ((fadeEndSeconds - t) / (fadeEndSeconds - holdSeconds)));
    }
}
