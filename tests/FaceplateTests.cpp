#include "editor/Faceplate.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ImageEntry
{
    const char* resourceName;
    const char* fileName;
    int width, height;
    bool rgba; // PNG colour type RGBA (6), else RGB (2)
};

// The resource table, in its order (alphabetical by file name).
const ImageEntry imageTable[] {
    { "key_png", "key.png", 80, 45, true },
    { "key_dark_png", "key_dark.png", 58, 30, true },
    { "knob_cap_png", "knob_cap.png", 251, 251, true },
    { "knob_light_png", "knob_light.png", 251, 251, true },
    { "knob_shadow_png", "knob_shadow.png", 251, 251, true },
    { "knob_skirt_png", "knob_skirt.png", 251, 251, true },
    { "led_amber_off_png", "led_amber_off.png", 49, 49, true },
    { "led_amber_on_png", "led_amber_on.png", 49, 49, true },
    { "led_blue_off_png", "led_blue_off.png", 49, 49, true },
    { "led_blue_on_png", "led_blue_on.png", 49, 49, true },
    { "led_green_off_png", "led_green_off.png", 49, 49, true },
    { "led_green_on_png", "led_green_on.png", 49, 49, true },
    { "led_red_off_png", "led_red_off.png", 49, 49, true },
    { "led_red_on_png", "led_red_on.png", 49, 49, true },
    { "led_yellow_off_png", "led_yellow_off.png", 49, 49, true },
    { "led_yellow_on_png", "led_yellow_on.png", 49, 49, true },
    { "panel_png", "panel.png", 2800, 258, false },
    { "panel_bottom_png", "panel_bottom.png", 2800, 258, false },
    { "rocker_off_png", "rocker_off.png", 93, 129, true },
    { "rocker_on_png", "rocker_on.png", 93, 129, true },
};

juce::Image decode (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

// What a PNG file's chunk stream says about it.
struct PngFacts
{
    bool wellFormed = false;
    juce::uint32 width = 0, height = 0;
    int bitDepth = -1, colourType = -1, interlace = -1;
    std::vector<std::string> chunks; // chunk types in file order, runs of IDAT folded into one
};

juce::uint32 bigEndian32 (const unsigned char* p)
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
}

PngFacts inspectPng (const char* data, int size)
{
    static const unsigned char signature[8] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    PngFacts facts;
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    if (data == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return facts;

    size_t pos = 8;
    const auto end = (size_t) size;
    while (pos + 12 <= end)
    {
        const auto length = (size_t) bigEndian32 (bytes + pos);
        if (length > end - pos - 12)
            return facts;
        const std::string type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
        if (type == "IHDR" && length == 13)
        {
            facts.width = bigEndian32 (bytes + pos + 8);
            facts.height = bigEndian32 (bytes + pos + 12);
            facts.bitDepth = bytes[pos + 16];
            facts.colourType = bytes[pos + 17];
            facts.interlace = bytes[pos + 20];
        }
        if (facts.chunks.empty() || type != "IDAT" || facts.chunks.back() != "IDAT")
            facts.chunks.push_back (type);
        pos += length + 12;
        if (type == "IEND")
        {
            facts.wellFormed = pos == end;
            break;
        }
    }
    return facts;
}

juce::File resourceFile (const char* fileName)
{
    return juce::File (VORNCLAMP_SOURCE_DIR).getChildFile ("resources").getChildFile (fileName);
}

int maxAlpha (const juce::Image& img)
{
    int m = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            m = juce::jmax (m, (int) img.getPixelAt (x, y).getAlpha());
    return m;
}

/** The largest alpha found at or beyond the given distance from the point. */
int maxAlphaBeyond (const juce::Image& img, float cx, float cy, float radius)
{
    int m = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy) >= radius)
                m = juce::jmax (m, (int) img.getPixelAt (x, y).getAlpha());
    return m;
}
} // namespace

TEST (ImageTable, ListsTheTwentyImagesInFileNameOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], imageTable[i].resourceName) << i;
        EXPECT_STREQ (BinaryData::originalFilenames[i], imageTable[i].fileName) << i;
    }
}

TEST (ImageTable, EachResourceIsItsFileAndDecodesToItsSize)
{
    for (const auto& e : imageTable)
    {
        SCOPED_TRACE (e.fileName);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (e.resourceName, size);
        ASSERT_NE (data, nullptr);

        juce::MemoryBlock file;
        ASSERT_TRUE (resourceFile (e.fileName).loadFileAsData (file));
        ASSERT_EQ ((size_t) size, file.getSize());
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0);

        const auto img = juce::ImageCache::getFromMemory (data, size);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), e.width);
        EXPECT_EQ (img.getHeight(), e.height);
        EXPECT_EQ (img.hasAlphaChannel(), e.rgba);
    }
    EXPECT_EQ (BinaryData::panel_pngSize, (int) resourceFile ("panel.png").getSize());
    EXPECT_EQ (BinaryData::knob_skirt_pngSize, (int) resourceFile ("knob_skirt.png").getSize());
}

TEST (ImageTable, FilesAreEightBitPlainPngsWithOnlyTheCoreChunks)
{
    const std::vector<std::string> coreChunks { "IHDR", "IDAT", "IEND" };
    for (const auto& e : imageTable)
    {
        SCOPED_TRACE (e.fileName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (e.resourceName, size);
        const auto facts = inspectPng (data, size);
        EXPECT_TRUE (facts.wellFormed);
        EXPECT_EQ (facts.chunks, coreChunks);
        EXPECT_EQ (facts.width, (juce::uint32) e.width);
        EXPECT_EQ (facts.height, (juce::uint32) e.height);
        EXPECT_EQ (facts.bitDepth, 8);
        EXPECT_EQ (facts.colourType, e.rgba ? 6 : 2);
        EXPECT_EQ (facts.interlace, 0);
    }

    // The inspector itself notices an extra chunk and a truncated file.
    const unsigned char withGamma[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,
                                      0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xb1, 0x8f, 0, 0, 0, 0,
                                      0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0 };
    const auto gamma = inspectPng (reinterpret_cast<const char*> (withGamma), (int) sizeof (withGamma));
    EXPECT_TRUE (gamma.wellFormed);
    EXPECT_NE (gamma.chunks, coreChunks);
    EXPECT_FALSE (inspectPng (reinterpret_cast<const char*> (withGamma), (int) sizeof (withGamma) - 6).wellFormed);
}

TEST (ImageTable, PanelsAreOpaqueAndEverythingElseHasATransparentSurround)
{
    for (const auto& e : imageTable)
    {
        SCOPED_TRACE (e.fileName);
        const auto img = decode (e.resourceName);
        const int w = img.getWidth() - 1, h = img.getHeight() - 1;
        for (auto corner : { juce::Point<int> (0, 0), { w, 0 }, { 0, h }, { w, h } })
        {
            const auto c = img.getPixelAt (corner.x, corner.y);
            if (e.rgba)
                EXPECT_EQ (c.getAlpha(), 0);
            else
                EXPECT_GT (c.getPerceivedBrightness(), 0.85f); // light surround outside the rounded corner
        }
        if (! e.rgba)
        {
            EXPECT_EQ (maxAlpha (img), 255);
            EXPECT_LT (img.getPixelAt (1400, 240).getPerceivedBrightness(), 0.25f); // charcoal metal
        }
    }

    // Knob layers round the image centre (125.5, 125.5).
    const auto skirt = decode ("knob_skirt_png"), cap = decode ("knob_cap_png");
    const auto light = decode ("knob_light_png"), shadow = decode ("knob_shadow_png");
    EXPECT_EQ (skirt.getPixelAt (125, 125).getAlpha(), 255);
    EXPECT_EQ (skirt.getPixelAt (125, 25).getAlpha(), 255);
    EXPECT_EQ (maxAlphaBeyond (skirt, 125.5f, 125.5f, 108.0f), 0);
    EXPECT_EQ (cap.getPixelAt (125, 125).getAlpha(), 255);
    EXPECT_EQ (cap.getPixelAt (125, 125 + 64).getAlpha(), 255);
    EXPECT_EQ (maxAlphaBeyond (cap, 125.5f, 125.5f, 71.0f), 0);
    EXPECT_GT (maxAlpha (light), 0);
    EXPECT_LE (maxAlpha (light), 203);
    EXPECT_EQ (light.getPixelAt (125, 125).getAlpha(), 0);
    EXPECT_GT (maxAlpha (shadow), 0);
    EXPECT_LE (maxAlpha (shadow), 191);

    // Lamps: a lens in the middle, nothing far from it.
    for (auto name : { "led_red_on_png", "led_amber_on_png", "led_blue_off_png" })
    {
        SCOPED_TRACE (name);
        const auto lamp = decode (name);
        EXPECT_EQ (lamp.getPixelAt (24, 24).getAlpha(), 255);
        EXPECT_EQ (maxAlphaBeyond (lamp, 24.5f, 24.5f, 15.0f), 0);
    }
    EXPECT_EQ (decode ("key_png").getPixelAt (40, 22).getAlpha(), 255);
    EXPECT_EQ (decode ("rocker_on_png").getPixelAt (46, 64).getAlpha(), 255);
}

TEST (ImageLookup, FindsResourcesByNameOnly)
{
    struct Case
    {
        const char* name;
        const char* expectedData;
        int expectedSize;
    };
    const Case cases[] {
        { "panel_png", BinaryData::panel_png, BinaryData::panel_pngSize },
        { "led_blue_on_png", BinaryData::led_blue_on_png, BinaryData::led_blue_on_pngSize },
        { "rocker_on_png", BinaryData::rocker_on_png, BinaryData::rocker_on_pngSize },
        { "panel.png", nullptr, 0 }, // a file name is not a resource name
        { "PANEL_PNG", nullptr, 0 },
        { "panel_pn", nullptr, 0 },
        { "", nullptr, 0 },
        { nullptr, nullptr, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name != nullptr ? c.name : "(null)");
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }
}

TEST (ImageLookup, GivesTheFileNameOfAResourceName)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("led_red_off_png"), "led_red_off.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("panel_bottom_png"), "panel_bottom.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("led_red_off.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("panel_png "), nullptr);
}

TEST (Faceplate, IsAnOpaque2800By520ComponentAtTheOrigin)
{
    Faceplate f;
    EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (0, 0, 2800, 520));
    EXPECT_TRUE (f.isOpaque());
    EXPECT_EQ (f.getNumChildComponents(), 0);
    EXPECT_EQ (f.topImage.getBounds(), juce::Rectangle<int> (0, 0, 2800, 258));
    EXPECT_EQ (f.bottomImage.getBounds(), juce::Rectangle<int> (0, 0, 2800, 258));
}

TEST (Faceplate, PaintsBothPanelsAtOneToOneWithTheFillBetweenThem)
{
    Faceplate f;
    juce::Image out (juce::Image::RGB, 2800, 520, true);
    {
        juce::Graphics g (out);
        f.paintEntireComponent (g, false);
    }
    const juce::Colour fill (0xfff6f6f4);

    // The fill shows in the 4 px strip, across the whole width, and nowhere above or below it.
    for (int x : { 0, 7, 500, 1400, 2799 })
        for (int y = 258; y < 262; ++y)
            EXPECT_EQ (out.getPixelAt (x, y), fill) << x << ", " << y;
    for (int x : { 500, 1400, 2300 })
    {
        EXPECT_NE (out.getPixelAt (x, 257), fill) << x;
        EXPECT_NE (out.getPixelAt (x, 262), fill) << x;
    }

    // Each panel lands pixel for pixel: the top at y 0, the bottom at y 262.
    for (auto p : { juce::Point<int> (0, 0), { 1400, 120 }, { 292, 160 }, { 292, 200 }, { 2799, 257 }, { 1648, 20 } })
    {
        EXPECT_EQ (out.getPixelAt (p.x, p.y), f.topImage.getPixelAt (p.x, p.y)) << p.toString();
        EXPECT_EQ (out.getPixelAt (p.x, p.y + 262), f.bottomImage.getPixelAt (p.x, p.y)) << p.toString();
    }

    // The bottom unit's image-link lamp sits lower: the two panels differ there.
    EXPECT_NE (f.topImage.getPixelAt (292, 200), f.bottomImage.getPixelAt (292, 200));
}
