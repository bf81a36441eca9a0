#include "editor/AreaAverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The source pixels each result cell covers along one axis: for cell i,
// `taps` weights from source pixel first[i] on (padded with zeros), each the
// share of the cell's covered part that the pixel fills. A fixed number of
// weights per cell keeps the inner loops plain.
struct Footprints
{
    int taps = 0;
    std::vector<int> first;
    std::vector<float> weights;
};

// Cell i spans [(i - offset) / scale, (i + 1 - offset) / scale) in source
// pixels, clipped to the source's [0, count).
Footprints footprints (int cells, int count, double scale, double offset)
{
    Footprints f;
    f.taps = std::min (count, (int) std::ceil (1.0 / scale) + 1);
    f.first.assign ((size_t) cells, 0);
    f.weights.assign ((size_t) cells * (size_t) f.taps, 0.0f);

    for (int i = 0; i < cells; ++i)
    {
        const double from = std::max (0.0, ((double) i - offset) / scale);
        const double to = std::min ((double) count, ((double) i + 1.0 - offset) / scale);

        if (to <= from)
            continue;

        // Near the source's far edge the window of taps starts earlier.
        const int start = std::min ((int) std::floor (from), count - f.taps);
        f.first[(size_t) i] = start;
        float* w = f.weights.data() + (size_t) i * (size_t) f.taps;

        for (int k = 0; k < f.taps; ++k)
        {
            const double lo = std::max (from, (double) (start + k)), hi = std::min (to, start + k + 1.0);
            w[k] = hi > lo ? (float) ((hi - lo) / (to - from)) : 0.0f;
        }
    }

    return f;
}

// Adds one source row, byte by byte, times a weight into a row of sums.
void addRow (const juce::uint8* bytes, float weight, std::vector<float>& sums)
{
    float* s = sums.data();

    for (size_t k = 0; k < sums.size(); ++k)
        s[k] += weight * (float) bytes[k];
}
} // namespace

juce::Image areaAverage (const juce::Image& source, float scale, juce::Point<float> offset, int width, int height)
{
    jassert (! source.isValid() || source.getFormat() == juce::Image::RGB || source.getFormat() == juce::Image::ARGB);

    if (! source.isValid())
        return juce::Image (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true);

    const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
    PixelRows rows;
    rows.hasAlpha = data.pixelFormat == juce::Image::ARGB;
    rows.width = data.width;
    rows.height = data.height;
    rows.pixelStride = data.pixelStride;
    rows.rowAt = [&data] (int y) { return static_cast<const juce::uint8*> (data.getLinePointer (y)); };
    return areaAverage (rows, scale, offset, width, height);
}

juce::Image areaAverage (const PixelRows& in, float scale, juce::Point<float> offset, int width, int height)
{
    jassert (scale > 0.0f && scale <= 1.0f);

    juce::Image result (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true);

    if (in.width <= 0 || in.height <= 0 || width <= 0 || height <= 0)
        return result;

    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // Where each channel lies within a source pixel; an RGB source is opaque.
    const bool hasAlpha = in.hasAlpha;
    const int stride = in.pixelStride;
    const int r = hasAlpha ? (int) juce::PixelARGB::indexR : (int) juce::PixelRGB::indexR;
    const int g = hasAlpha ? (int) juce::PixelARGB::indexG : (int) juce::PixelRGB::indexG;
    const int b = hasAlpha ? (int) juce::PixelARGB::indexB : (int) juce::PixelRGB::indexB;
    const int a = (int) juce::PixelARGB::indexA;

    const auto columns = footprints (width, in.width, scale, offset.x);
    const auto rows = footprints (height, in.height, scale, offset.y);

    // Each result row first averages its source rows along y, as plain
    // bytes, then the sums along x.
    std::vector<float> sums ((size_t) in.width * (size_t) stride);

    for (int j = 0; j < height; ++j)
    {
        std::fill (sums.begin(), sums.end(), 0.0f);
        const float* rowWeights = rows.weights.data() + (size_t) j * (size_t) rows.taps;
        float covered = 0.0f;

        for (int k = 0; k < rows.taps; ++k)
        {
            if (rowWeights[k] > 0.0f)
            {
                addRow (in.rowAt (rows.first[(size_t) j] + k), rowWeights[k], sums);
                covered += rowWeights[k];
            }
        }

        auto* line = out.getLinePointer (j);
        const float* w = columns.weights.data();

        for (int i = 0; i < width; ++i, w += columns.taps)
        {
            const float* p = sums.data() + (size_t) columns.first[(size_t) i] * (size_t) stride;
            float sr = 0.0f, sg = 0.0f, sb = 0.0f, sa = 0.0f, across = 0.0f;

            for (int k = 0; k < columns.taps; ++k, p += stride)
            {
                sr += w[k] * p[r];
                sg += w[k] * p[g];
                sb += w[k] * p[b];
                sa += hasAlpha ? w[k] * p[a] : 0.0f;
                across += w[k];
            }

            if (! hasAlpha)
                sa = 255.0f * across * covered;

            // Halves round up, as the framework's own resampler rounds: at
            // exactly half size both give the same pixels.
            auto rounded = [] (float v) { return (int) (v + 0.5f); };
            const auto alpha = (juce::uint8) juce::jlimit (0, 255, rounded (sa));
            auto channel = [&] (float v) { return (juce::uint8) juce::jlimit (0, (int) alpha, rounded (v)); };
            reinterpret_cast<juce::PixelARGB*> (line + (size_t) i * (size_t) out.pixelStride)
                ->setARGB (alpha, channel (sr), channel (sg), channel (sb));
        }
    }

    return result;
}
