#include "editor/Faceplate.h"

#include "editor/AreaAverage.h"

#include "BinaryData.h"

#include <cmath>

Faceplate::Faceplate()
{
    topImage = juce::ImageCache::getFromMemory (BinaryData::panel_png, BinaryData::panel_pngSize);
    bottomImage = juce::ImageCache::getFromMemory (BinaryData::panel_bottom_png, BinaryData::panel_bottom_pngSize);
    setSize (width, height);
    setOpaque (true);
}

// The images go in reverse order of declaration: the bottom panel, then the top.
Faceplate::~Faceplate() = default;

void Faceplate::paintPanels (juce::Graphics& g) const
{
    g.fillAll (juce::Colour (fillColour));
    g.setOpacity (1.0f);
    g.drawImageTransformed (topImage, juce::AffineTransform(), false);
    g.drawImageTransformed (bottomImage, juce::AffineTransform::translation (0.0f, (float) bottomPanelY), false);
}

void Faceplate::placeInWindow (float scale, float top)
{
    setTransform (juce::AffineTransform::scale (scale).translated (0.0f, top));
    windowScale = scale;
    windowTop = top;

    if (scale >= 1.0f)
    {
        windowImage = {};
        return;
    }

    // The window rows and columns the scaled faceplate touches: its top and
    // bottom edges may fall inside a window row.
    windowRow = (int) std::floor (top);
    const int rows = (int) std::ceil (top + (float) height * scale - 1.0e-3f) - windowRow;
    const int columns = (int) std::ceil ((float) width * scale - 1.0e-3f);

    juce::Image composed (juce::Image::RGB, width, height, false);
    {
        juce::Graphics g (composed);
        paintPanels (g);
    }

    windowImage = areaAverage (composed, scale, { 0.0f, top - (float) windowRow }, columns, rows);
}

void Faceplate::paint (juce::Graphics& g)
{
    // The copy fits only a context that maps the faceplate as the window
    // does (not, say, a snapshot at another scale).
    const bool copyFits = windowImage.isValid()
                          && std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - windowScale) < 1.0e-4f;

    if (! copyFits)
    {
        paintPanels (g);
        return;
    }

    // The copy holds the fill strip as well; drawn pixel for pixel.
    g.setOpacity (1.0f);
    g.drawImageTransformed (windowImage,
                            juce::AffineTransform::translation (0.0f, (float) windowRow - windowTop).scaled (1.0f / windowScale),
                            false);
}
