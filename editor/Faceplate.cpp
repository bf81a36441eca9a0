#include "editor/Faceplate.h"

#include "editor/AreaAverage.h"

#include "BinaryData.h"

#include <cmath>
#include <vector>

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

    if (! juce::exactlyEqual (scale, windowScale) || ! juce::exactlyEqual (top, windowTop))
        windowImage = {};

    windowScale = scale;
    windowTop = top;
}

void Faceplate::resampleForWindow()
{
    const float scale = windowScale, top = windowTop;

    // From half size up the renderer's four samples per window pixel reach
    // every panel pixel (at exactly half size they are the area average), so
    // the panels are drawn as they are.
    if (scale >= 0.5f)
    {
        windowImage = {};
        return;
    }

    // The window rows and columns the scaled faceplate touches: its top and
    // bottom edges may fall inside a window row.
    windowRow = (int) std::floor (top);
    const int rows = (int) std::ceil (top + (float) height * scale - 1.0e-3f) - windowRow;
    const int columns = (int) std::ceil ((float) width * scale - 1.0e-3f);

    // Panels that are not the expected RGB images (or missing) are drawn as
    // they are.
    if (topImage.getFormat() != juce::Image::RGB || bottomImage.getFormat() != juce::Image::RGB
        || topImage.getWidth() != width || bottomImage.getWidth() != width)
    {
        windowImage = {};
        return;
    }

    // The faceplate's rows straight from the two panels, with one row of the
    // fill for the strip between them: no full-size picture is put together.

    const juce::Image::BitmapData topPixels (topImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bottomPixels (bottomImage, juce::Image::BitmapData::readOnly);
    jassert (topPixels.pixelStride == (int) sizeof (juce::PixelRGB) && bottomPixels.pixelStride == topPixels.pixelStride);
    std::vector<juce::PixelRGB> fillRow ((size_t) width);
    for (auto& p : fillRow)
        p.set (juce::Colour (fillColour).getPixelARGB());

    PixelRows faceplateRows;
    faceplateRows.width = width;
    faceplateRows.height = height;
    faceplateRows.pixelStride = (int) sizeof (juce::PixelRGB);
    faceplateRows.rowAt = [&] (int y) -> const juce::uint8*
    {
        if (y < topPixels.height)
            return topPixels.getLinePointer (y);
        if (y >= bottomPanelY)
            return bottomPixels.getLinePointer (juce::jmin (y - bottomPanelY, bottomPixels.height - 1));
        return reinterpret_cast<const juce::uint8*> (fillRow.data());
    };

    windowImage = areaAverage (faceplateRows, scale, { 0.0f, top - (float) windowRow }, columns, rows);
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
