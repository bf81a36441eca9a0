// The sound drives the lamps: audio runs through the processor in-process,
// and after each block the lamp clock step reads the meter block and the
// parameters, with the clock stepped by the block's duration.

#include "EngineTestSupport.h"
#include "editor/LedLayer.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Gain-reduction lamps lit for a shown reading, by the layer's own rule.
int grLampsFor (float gr)
{
    int n = 0;
    for (float mark : Panel::grDb)
        n += gr >= mark - 0.25f ? 1 : 0;
    return n;
}

struct SoundRig
{
    SoundRig()
    {
        setLayout (processor, 2, 0);
        processor.prepareToPlay (rate, blockSize);
    }

    // Makes the two units independent: no detector or image link.
    void unlink()
    {
        setParam (processor, "link", 0.0f);
        setParam (processor, "imageLink", 0.0f);
    }

    // Plays a 1 kHz sine of the given peak into both channels for the given
    // time, one clock step per block.
    void play (double seconds, float peak)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const int blocks = (int) std::ceil (seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, sine (sampleIndex + i, 1000.0, rate, peak));
            sampleIndex += blockSize;
            processor.processBlock (buffer, midi);
            lastOutputPeak = buffer.getMagnitude (0, 0, blockSize);
            step ((float) blockSize / (float) rate);
        }
    }

    void step (float dt)
    {
        clock += (double) dt;
        for (int u = 0; u < 2; ++u)
            stepLamps (layers[u], grShown[u], thdUntil[u], redUntil[u], readLamps (processor, u), clock, dt);
    }

    VornClampAudioProcessor processor;
    LedLayer layers[2];
    float grShown[2] {};
    double thdUntil[2] {}, redUntil[2] {}, clock = 0.0;
    int sampleIndex = 0;
    float lastOutputPeak = 0.0f;
};
} // namespace

TEST (LampsFollowTheSound, LoudSignalLightsTheGainReductionMeterAsTheMeterBlockSays)
{
    SoundRig rig;
    setUnitParam (rig.processor, "input", 0, 8.0f);
    setUnitParam (rig.processor, "input", 1, 8.0f);
    rig.play (0.6, 0.5f);

    for (int u = 0; u < 2; ++u)
    {
        SCOPED_TRACE (u);
        const float meter = rig.processor.meters[(size_t) u].grDb.load();
        EXPECT_GT (meter, 3.0f);
        // A steady tone: the display sits within the dead band of the reading.
        EXPECT_NEAR (rig.layers[u].gr, meter, 0.3f);
        EXPECT_EQ (grLampsFor (rig.layers[u].gr), grLampsFor (meter));
        EXPECT_GE (grLampsFor (rig.layers[u].gr), 3);
    }

    // Silence: the display never shows less than the meter block reads and
    // never falls faster than 30 dB/s; with the release over, the meter is dark.
    for (int i = 0; i < 40; ++i)
    {
        const float before = rig.grShown[0];
        rig.play (0.05, 0.0f);
        const float meter = rig.processor.meters[0].grDb.load();
        EXPECT_GE (rig.grShown[0], meter);
        EXPECT_GE (rig.grShown[0], before - 30.0f * (float) (5 * blockSize / rate) - 1e-3f);
    }
    rig.play (3.0, 0.0f);
    EXPECT_LT (rig.processor.meters[0].grDb.load(), 0.7f);
    EXPECT_EQ (grLampsFor (rig.layers[0].gr), 0);
}

TEST (LampsFollowTheSound, DistThreeOnAHotSignalLightsTheDistortionLamp)
{
    SoundRig rig;
    rig.unlink();
    setUnitParam (rig.processor, "audio", 0, 4.0f); // Dist 3
    setUnitParam (rig.processor, "input", 0, 8.0f);
    rig.play (0.3, 0.7f);

    EXPECT_GE (rig.processor.meters[0].distortionPercent.load(), 1.0f);
    EXPECT_TRUE (rig.layers[0].thd);
    EXPECT_TRUE (rig.layers[0].audDist3);
    EXPECT_FALSE (rig.layers[0].audHP);
    EXPECT_LT (rig.processor.meters[1].distortionPercent.load(), 1.0f); // unit 1 stays clean
    EXPECT_FALSE (rig.layers[1].thd);

    // The reading drops once a window of silence has ended; the lamp goes
    // out 0.15 s after that.
    rig.play (0.4, 0.0f);
    EXPECT_LT (rig.processor.meters[0].distortionPercent.load(), 1.0f);
    EXPECT_FALSE (rig.layers[0].thd);
}

TEST (LampsFollowTheSound, OutputAboveMinusPointThreeDbLightsTheRedline)
{
    SoundRig rig;
    rig.unlink();
    setUnitParam (rig.processor, "ratio", 0, 0.0f);  // 1:1, no gain reduction
    setUnitParam (rig.processor, "output", 0, 7.0f); // +8 dB
    rig.play (0.2, 0.5f);

    EXPECT_GT (rig.processor.meters[0].outDb.load(), -0.3f);
    EXPECT_TRUE (rig.layers[0].redline);
    EXPECT_LE (rig.processor.meters[1].outDb.load(), -0.3f);
    EXPECT_FALSE (rig.layers[1].redline);

    rig.play (0.3, 0.0f); // held 0.25 s, then out
    EXPECT_FALSE (rig.layers[0].redline);
}

TEST (LampsFollowTheSound, PoweredOffUnitShowsNothing)
{
    SoundRig rig;
    setUnitParam (rig.processor, "power", 1, 0.0f);
    setUnitParam (rig.processor, "input", 0, 8.0f);
    setUnitParam (rig.processor, "input", 1, 8.0f);
    setUnitParam (rig.processor, "bypass", 1, 1.0f);
    rig.play (0.4, 0.9f);

    EXPECT_GT (rig.layers[0].gr, 3.0f);
    EXPECT_TRUE (rig.layers[0].powered);
    EXPECT_FALSE (rig.layers[1].powered);
    EXPECT_FLOAT_EQ (rig.processor.meters[1].grDb.load(), 0.0f);

    juce::Image img (juce::Image::ARGB, Panel::unitPanelWidth, Panel::unitPanelHeight, true);
    {
        juce::Graphics g (img);
        rig.layers[1].paint (g);
    }
    bool anything = false;
    for (int y = 0; y < img.getHeight() && ! anything; y += 2)
        for (int x = 0; x < img.getWidth() && ! anything; x += 2)
            anything = img.getPixelAt (x, y).getAlpha() != 0;
    EXPECT_FALSE (anything);
}
