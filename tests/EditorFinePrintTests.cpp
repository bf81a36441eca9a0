// The faceplate's fine print at small window sizes: a render of the window
// at a scale against the full-size render shrunk by a plain area average,
// on the small legends, where a renderer that skips source pixels breaks
// the letters up.

#include "UiTestSupport.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
using Editor = VornClampAudioProcessorEditor;

// A region of fine print on the top unit, in its design pixels (the bottom
// unit carries the same 262 lower), and how far a window render at a small
// scale may stray there from the area-averaged full size. A knob's skirt is
// turned, which a renderer cannot do in the same steps at both sizes, so it
// is allowed more.
struct Legend
{
    const char* text;
    int x, y, w, h;
    double limit;
};

const Legend legends[] = {
    { "Stereo / Image Link", 245, 116, 96, 34, 1.0 },
    { "British / Mode (1:1)", 372, 116, 98, 34, 1.0 },
    { "1% THD", 1106, 117, 60, 16, 1.0 },
    { "Opto", 838, 199, 36, 18, 1.0 },
    { "Dist 2 / Dist 3", 1380, 82, 44, 50, 1.0 },
    { "Input dial numerals", 1572, 40, 152, 28, 7.0 }, // the skirt above the cap
};

// What the full-size image shows under window pixel (X, Y) at scale s: the
// mean of every pixel the window pixel's footprint covers, weighted by the
// share of it covered.
juce::Colour areaAverageAt (const juce::Image::BitmapData& full, double s, int X, int Y)
{
    const double x0 = X / s, x1 = (X + 1) / s, y0 = Y / s, y1 = (Y + 1) / s;
    double sum[3] {}, weight = 0.0;

    for (int y = (int) std::floor (y0); y < y1 && y < full.height; ++y)
    {
        const double wy = std::min (y1, y + 1.0) - std::max (y0, (double) y);

        for (int x = (int) std::floor (x0); x < x1 && x < full.width; ++x)
        {
            const double w = wy * (std::min (x1, x + 1.0) - std::max (x0, (double) x));
            const auto c = full.getPixelColour (x, y);
            sum[0] += w * c.getRed();
            sum[1] += w * c.getGreen();
            sum[2] += w * c.getBlue();
            weight += w;
        }
    }

    return juce::Colour::fromRGB ((juce::uint8) std::lround (sum[0] / weight), (juce::uint8) std::lround (sum[1] / weight),
                                  (juce::uint8) std::lround (sum[2] / weight));
}

// Mean absolute difference per colour channel (0 to 255) between the
// window render at scale s and the shrunk full-size render, over the window
// pixels that lie wholly inside a legend.
double legendError (const juce::Image& small, const juce::Image& full, double s, const Legend& legend, int unit)
{
    const juce::Image::BitmapData smallData (small, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData fullData (full, juce::Image::BitmapData::readOnly);
    const double top = 70 + 262 * unit + legend.y;
    double error = 0.0;
    int count = 0;

    for (int Y = (int) std::ceil (top * s); Y + 1 <= (top + legend.h) * s; ++Y)
    {
        for (int X = (int) std::ceil (legend.x * s); X + 1 <= (legend.x + legend.w) * s; ++X)
        {
            const auto a = smallData.getPixelColour (X, Y), b = areaAverageAt (fullData, s, X, Y);
            error += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                     + std::abs (a.getBlue() - b.getBlue());
            count += 3;
        }
    }

    return count > 0 ? error / count : 1.0e9;
}

class EditorFinePrintTest : public testing::Test
{
protected:
    juce::Image renderAt (float s)
    {
        processor.apvts.state.setProperty ("uiScale", (double) s, nullptr);
        Editor e (processor);
        return uitest::render (e);
    }

    VornClampAudioProcessor processor;
};

TEST_F (EditorFinePrintTest, SmallLegendsMatchAnAreaAveragedShrinkOfTheFullSize)
{
    const auto full = renderAt (1.0f);
    ASSERT_EQ (full.getWidth(), 2800);

    // 0.35 is the smallest window; 0.5 and 0.45 put the faceplate's top edge
    // on a whole and on a fractional window row.
    for (float s : { 0.35f, 0.45f, 0.5f })
    {
        const auto small = renderAt (s);
        uitest::saveRender (small, "fineprint_scale_" + juce::String (s, 2));

        for (int unit = 0; unit < 2; ++unit)
        {
            for (const auto& legend : legends)
            {
                const double error = legendError (small, full, s, legend, unit);
                std::printf ("[ fineprint ] scale %.2f unit %d %-22s mean abs error %.2f\n", s, unit + 1, legend.text, error);
                EXPECT_LT (error, legend.limit) << "scale " << s << ", unit " << unit + 1 << ": " << legend.text;
            }
        }
    }
}

TEST_F (EditorFinePrintTest, TheResampledFaceplateIsOneWindowSizedImageMadePerSize)
{
    processor.apvts.state.setProperty ("uiScale", 0.35, nullptr);
    Editor e (processor);
    const auto& copy = e.faceplate.windowImage;
    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (copy.getWidth(), 980);
    EXPECT_NEAR (copy.getHeight(), 520 * 0.35, 2.0);

    // Painting draws the copy it has; only a new size makes another.
    const auto* made = copy.getPixelData().get();
    uitest::render (e);
    uitest::render (e);
    EXPECT_EQ (copy.getPixelData().get(), made);

    e.setSize (1260, 266);
    EXPECT_NE (copy.getPixelData().get(), made);
    EXPECT_EQ (copy.getWidth(), 1260);
    EXPECT_NEAR (copy.getHeight(), 520 * 0.45, 2.0);

    // From half size up the panels are drawn as they are, with no copy kept.
    e.setSize (1400, 295);
    EXPECT_FALSE (copy.isValid());
}
} // namespace
