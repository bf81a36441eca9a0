#include "editor/Toggles.h"

namespace
{
void makeClickable (juce::Button& b)
{
    b.setClickingTogglesState (true);
    b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

//==============================================================================
LatchKey::LatchKey (const juce::Image& face)
    : image (&face)
{
    makeClickable (*this);
}

LatchKey::~LatchKey() = default;

void LatchKey::paintButton (juce::Graphics& g, bool, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const bool look = getToggleState() || down;

    const float sw = juce::jmax (0.0f, w - 2.0f);
    const float sh = juce::jmax (0.0f, h - 2.0f);
    if (look)
    {
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (2.5f, 2.5f, sw, sh, 7.0f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (2.5f, 4.0f, sw, sh, 7.0f);
    }

    const juce::Rectangle<float> face (0.0f, look ? 1.5f : 0.0f, w, h);
    g.setOpacity (1.0f);
    g.drawImage (*image, face, juce::RectanglePlacement::stretchToFit);

    if (look)
    {
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillRoundedRectangle (face, 7.0f);
    }
}

//==============================================================================
ImageToggle::ImageToggle (const juce::Image& on, const juce::Image& off)
    : onImage (&on), offImage (&off)
{
    makeClickable (*this);
}

ImageToggle::~ImageToggle() = default;

void ImageToggle::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto& img = getToggleState() ? *onImage : *offImage;
    const int iw = img.isValid() ? img.getWidth() : 0;
    const int ih = img.isValid() ? img.getHeight() : 0;

    g.setOpacity (1.0f);
    g.drawImageAt (img, (getWidth() - iw) / 2, (getHeight() - ih) / 2);

    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillEllipse (8.0f, 8.0f, (float) juce::jmax (0, getWidth() - 16), (float) juce::jmax (0, getHeight() - 16));
    }
}

//==============================================================================
LegendToggle::LegendToggle()
{
    makeClickable (*this);
}

LegendToggle::~LegendToggle() = default;

void LegendToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! highlighted && ! down)
        return;

    g.setColour (juce::Colours::white.withAlpha (down ? 0.10f : 0.05f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}
