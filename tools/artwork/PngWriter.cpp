/*
 * Encodes a JUCE image as PNG bytes in memory through libpng, then optionally saves them to a
 * file. encodePng copies the pixels into a packed RGB or RGBA buffer, points one row pointer at
 * each row, and has libpng write through callbacks that append to a MemoryBlock. An empty block
 * signals failure.
 */
#include "PngWriter.h"

#include <png.h>
#include <vector>

namespace artwork
{
namespace
{
// libpng calls this for each piece of encoded output; the io pointer is the MemoryBlock given to
// png_set_write_fn.
void appendToBlock (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, length);
}

// Output stays in memory, so there is nothing to flush.
void flushNothing (png_structp) {}
} // namespace

juce::MemoryBlock encodePng (const juce::Image& image, bool withAlpha)
{
    juce::MemoryBlock out;
    if (! image.isValid())
        return out;

    const int w = image.getWidth();
    const int h = image.getHeight();
    const int channels = withAlpha ? 4 : 3;

    std::vector<png_byte> pixels ((size_t) (w * h * channels));
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto c = bitmap.getPixelColour (x, y);
            // Row-major offset, e.g. w = 10 with RGBA: pixel (2, 1) starts at (1 * 10 + 2) * 4 =
            // 48.
            auto* p = pixels.data() + (size_t) ((y * w + x) * channels);
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            if (withAlpha)
                p[3] = c.getAlpha();
        }
    }

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return out;
    png_infop info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return out;
    }

    std::vector<png_bytep> rows ((size_t) h);
    for (int y = 0; y < h; ++y)
        rows[(size_t) y] = pixels.data() + (size_t) (y * w * channels);

    // libpng jumps back here on an error; a fresh empty block is returned because out may already
    // hold partial bytes.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &out, appendToBlock, flushNothing);
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8,
                  withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, 9);
    png_write_info (png, info);
    png_write_image (png, rows.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

bool writePng (const juce::Image& image, bool withAlpha, const juce::File& file)
{
    const auto data = encodePng (image, withAlpha);
    // Nothing is written to the file when encoding failed.
    if (data.isEmpty())
        return false;
    return file.replaceWithData (data.getData(), data.getSize());
}
} // namespace artwork
