#include "editor/AreaAverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int channels = 4; // premultiplied red, green, blue, alpha

// The source pixels one result cell covers along one axis: from `first` on,
// one weight per pixel, the share of the cell's covered part that it fills.
struct Footprint
{
    int first = 0;
    std::vector<float> weights;
};

// Cell i spans [(i - offset) / scale, (i + 1 - offset) / scale) in source
// pixels, clipped to the source's [0, count).
std::vector<Footprint> footprints (int cells, int count, double scale, double offset)
{
    std::vector<Footprint> result ((size_t) cells);

    for (int i = 0; i < cells; ++i)
    {
        const double from = std::max (0.0, ((double) i - offset) / scale);
        const double to = std::min ((double) count, ((double) i + 1.0 - offset) / scale);
        auto& f = result[(size_t) i];

        if (to <= from)
            continue;

        f.first = (int) std::floor (from);

        for (int k = f.first; (double) k < to; ++k)
            f.weights.push_back ((float) ((std::min (to, k + 1.0) - std::max (from, (double) k)) / (to - from)));
    }

    return result;
}

// One source row as premultiplied channels.
void loadRow (const juce::Image::BitmapData& data, int y, std::vector<float>& row)
{
    const auto* p = data.getLinePointer (y);

    for (int x = 0; x < data.width; ++x, p += data.pixelStride)
    {
        float* out = row.data() + (size_t) x * channels;

        if (data.pixelFormat == juce::Image::ARGB)
        {
            const auto& px = *reinterpret_cast<const juce::PixelARGB*> (p);
            out[0] = px.getRed(); out[1] = px.getGreen(); out[2] = px.getBlue(); out[3] = px.getAlpha();
        }
        else
        {
            const auto& px = *reinterpret_cast<const juce::PixelRGB*> (p);
            out[0] = px.getRed(); out[1] = px.getGreen(); out[2] = px.getBlue(); out[3] = 255.0f;
        }
    }
}

// Averages one loaded source row along x into the result's columns.
void shrinkRow (const std::vector<float>& row, const std::vector<Footprint>& columns, std::vector<float>& out)
{
    std::fill (out.begin(), out.end(), 0.0f);

    for (size_t i = 0; i < columns.size(); ++i)
    {
        float* o = out.data() + i * channels;
        const float* in = row.data() + (size_t) columns[i].first * channels;

        for (const float w : columns[i].weights)
        {
            for (int c = 0; c < channels; ++c)
                o[c] += w * in[c];

            in += channels;
        }
    }
}
} // namespace

juce::Image areaAverage (const juce::Image& source, float scale, juce::Point<float> offset, int width, int height)
{
    jassert (scale > 0.0f && scale <= 1.0f);
    jassert (source.getFormat() == juce::Image::RGB || source.getFormat() == juce::Image::ARGB);

    juce::Image result (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true);

    if (! source.isValid() || width <= 0 || height <= 0)
        return result;

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    const auto columns = footprints (width, in.width, scale, offset.x);
    const auto rows = footprints (height, in.height, scale, offset.y);

    std::vector<float> loaded ((size_t) in.width * channels);
    std::vector<float> sum ((size_t) width * channels);

    // Each source row is averaged along x once; neighbouring result rows
    // share at most one source row, which is kept.
    std::vector<float> shrunk ((size_t) width * channels), kept ((size_t) width * channels);
    int keptRow = -1;

    for (int j = 0; j < height; ++j)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);
        const auto& f = rows[(size_t) j];

        for (size_t k = 0; k < f.weights.size(); ++k)
        {
            const int y = f.first + (int) k;

            if (y == keptRow)
            {
                std::swap (shrunk, kept);
            }
            else
            {
                loadRow (in, y, loaded);
                shrinkRow (loaded, columns, shrunk);
            }

            const float w = f.weights[k];

            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * shrunk[i];

            std::swap (shrunk, kept);
            keptRow = y;
        }

        auto* line = out.getLinePointer (j);

        for (int i = 0; i < width; ++i)
        {
            const float* s = sum.data() + (size_t) i * channels;
            // Halves round up, as the framework's own resampler rounds: at
            // exactly half size both give the same pixels.
            auto rounded = [] (float v) { return (int) (v + 0.5f); };
            const auto alpha = (juce::uint8) juce::jlimit (0, 255, rounded (s[3]));
            auto channel = [&] (int c) { return (juce::uint8) juce::jlimit (0, (int) alpha, rounded (s[c])); };
            reinterpret_cast<juce::PixelARGB*> (line + (size_t) i * (size_t) out.pixelStride)
                ->setARGB (alpha, channel (0), channel (1), channel (2));
        }
    }

    return result;
}
