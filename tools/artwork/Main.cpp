// vornclamp-artwork: draws the plug-in's 20 faceplate images.
//
//   vornclamp-artwork <folder>
//       writes the images into the folder (created if needed).
//   vornclamp-artwork --compose <image folder> <picture.png> [<width>]
//       lays the images in the folder out as the editor shows them (both unit
//       panels, lit lamps, knobs, keys, rockers) and writes a picture,
//       2800 x 520 or scaled down to the given width.
//
// Fonts come from the DejaVu TrueType files (Debian package fonts-dejavu-core);
// set VORNCLAMP_FONT_DIR in the environment to load them from another folder.

#include "Artwork.h"
#include "PngWriter.h"

#include <iostream>

namespace
{
juce::File fontFolder()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("VORNCLAMP_FONT_DIR", {});
    return juce::File (fromEnv.isNotEmpty() ? fromEnv : juce::String (VORNCLAMP_FONT_DIR));
}

int writeImages (const juce::File& folder)
{
    artwork::Fonts fonts;
    if (! fonts.load (fontFolder()))
    {
        std::cerr << "cannot load the DejaVu fonts from " << fontFolder().getFullPathName() << "\n";
        return 1;
    }
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (auto& a : artwork::drawAll (fonts))
    {
        if (! artwork::writePng (a.image, a.withAlpha, folder.getChildFile (a.fileName)))
        {
            std::cerr << "cannot write " << a.fileName << "\n";
            return 1;
        }
    }
    return 0;
}

int compose (const juce::File& imageFolder, const juce::File& out, int width)
{
    std::vector<artwork::Artwork> images;
    for (auto& f : imageFolder.findChildFiles (juce::File::findFiles, false, "*.png"))
    {
        auto img = juce::ImageFileFormat::loadFrom (f);
        if (img.isValid())
            images.push_back ({ f.getFileName(), img.convertedToFormat (juce::Image::ARGB), true });
    }

    juce::Image full (juce::Image::ARGB, 2800, 520, true);
    {
        juce::Graphics g (full);
        artwork::composeFaceplate (g, images, {});
    }
    auto picture = full;
    if (width > 0 && width < 2800)
    {
        // Box-filter the picture down, for a clean README picture.
        const auto height = juce::roundToInt (520.0 * width / 2800.0);
        picture = juce::Image (juce::Image::ARGB, width, height, true);
        const juce::Image::BitmapData src (full, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (picture, juce::Image::BitmapData::writeOnly);
        const auto sx = 2800.0 / width, sy = 520.0 / height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                double r = 0, g = 0, b = 0, n = 0;
                for (int yy = (int) (y * sy); yy < juce::jmin (520, (int) ((y + 1) * sy + 0.999)); ++yy)
                    for (int xx = (int) (x * sx); xx < juce::jmin (2800, (int) ((x + 1) * sx + 0.999)); ++xx)
                    {
                        const auto c = src.getPixelColour (xx, yy);
                        r += c.getRed();
                        g += c.getGreen();
                        b += c.getBlue();
                        n += 1;
                    }
                dst.setPixelColour (x, y, juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n),
                                                        (juce::uint8) juce::roundToInt (b / n)));
            }
    }
    if (! artwork::writePng (picture, false, out))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (argc == 2 && juce::String (argv[1]) != "--compose")
        return writeImages (cwd.getChildFile (argv[1]));
    if ((argc == 4 || argc == 5) && juce::String (argv[1]) == "--compose")
        return compose (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]), argc == 5 ? juce::String (argv[4]).getIntValue() : 0);

    std::cerr << "usage: vornclamp-artwork <folder>\n"
                 "       vornclamp-artwork --compose <image folder> <picture.png> [<width>]\n";
    return 2;
}
