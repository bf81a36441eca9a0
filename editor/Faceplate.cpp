#include "editor/Faceplate.h"

#include "BinaryData.h"

Faceplate::Faceplate()
{
    topImage = juce::ImageCache::getFromMemory (BinaryData::panel_png, BinaryData::panel_pngSize);
    bottomImage = juce::ImageCache::getFromMemory (BinaryData::panel_bottom_png, BinaryData::panel_bottom_pngSize);
    setSize (width, height);
    setOpaque (true);
}

// The images go in reverse order of declaration: the bottom panel, then the top.
Faceplate::~Faceplate() = default;

void Faceplate::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
    g.setOpacity (1.0f);
    g.drawImageTransformed (topImage, juce::AffineTransform(), false);
    g.drawImageTransformed (bottomImage, juce::AffineTransform::translation (0.0f, (float) bottomPanelY), false);
}
