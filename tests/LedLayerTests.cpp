// The lamp clock step (falling meter, hold times, repaint rule) stepped with
// chosen time steps, and the lamp layer's drawing read back from pixels.

#include "editor/LedLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>
#include <string>

namespace
{
// Which lamps a layer draws, read from the alpha at each lamp centre of a
// rendering on a transparent background. Neighbouring lamps are at least
// 27 px apart, where a lit lamp's glow has faded to almost nothing.
std::map<std::string, bool> litLamps (LedLayer& layer)
{
    // The last constructor argument clears the image to transparent, so any alpha read back can
    // only come from what the layer paints.
    juce::Image img (juce::Image::ARGB, Panel::unitPanelWidth, Panel::unitPanelHeight, true);
    {
        // The Graphics lives only inside this block, so drawing is finished before any pixel is
        // read.
        juce::Graphics g (img);
        layer.paint (g);
    }
    // Samples one pixel at the rounded lamp centre. An alpha above 0.3 counts as lit, which is
    // high enough that a neighbour's faint glow at 27 px never counts.
    auto lit = [&img] (const Panel::Led& led)
    { return img.getPixelAt (juce::roundToInt (led.x), juce::roundToInt (led.y)).getFloatAlpha() > 0.3f; };

    std::map<std::string, bool> out;
    for (int i = 0; i < Panel::numGrLeds; ++i)
        out["gr" + std::to_string ((int) Panel::grDb[(size_t) i])] = lit (Panel::grLeds[(size_t) i]);
    for (int i = 0; i < Panel::numRatioLeds; ++i)
        out["ratio" + std::to_string (i)] = lit (Panel::ratioLeds[(size_t) i]);
    out["bypass"] = lit (Panel::bypass);
    out["redline"] = lit (Panel::redline);
    out["thd"] = lit (Panel::thd);
    out["detHP"] = lit (Panel::detHP);
    out["detBand"] = lit (Panel::detBand);
    out["detLink"] = lit (Panel::detLink);
    out["audHP"] = lit (Panel::audHP);
    out["audDist2"] = lit (Panel::audDist2);
    out["audDist3"] = lit (Panel::audDist3);
    out["imageLinkTop"] = lit (Panel::imageLinkLed);
    out["imageLinkBottom"] = lit (Panel::imageLinkLedBottom);
    out["british"] = lit (Panel::britishLed);
    return out;
}

// rfind with position 0 is a starts-with test. An empty prefix matches every name, so
// countLit(lamps, "") counts all lit lamps.
int countLit (const std::map<std::string, bool>& lamps, const std::string& prefix)
{
    int n = 0;
    for (const auto& [name, on] : lamps)
        if (on && name.rfind (prefix, 0) == 0)
            ++n;
    return n;
}

// One unit's hold state and layer, stepped like the editor's clock step.
struct LampRig
{
    // The clock is advanced before stepLamps runs, so the call sees the time that includes this
    // tick. The return value is stepLamps' repaint answer.
    bool step (float dt)
    {
        clock += (double) dt;
        return stepLamps (layer, grShown, thdUntil, redUntil, in, clock, dt);
    }

    // Steps n ticks of dt; returns how many of them repainted.
    int run (int n, float dt)
    {
        int repaints = 0;
        for (int i = 0; i < n; ++i)
            repaints += step (dt) ? 1 : 0;
        return repaints;
    }

    // The fields carry state between ticks: stepLamps takes the shown meter value and both hold
    // times by reference. A fresh rig therefore starts from zero hold times, zero shown reduction
    // and a default-built layer.
    LedLayer layer;
    LampReadings in;
    float grShown = 0.0f;
    double thdUntil = 0.0, redUntil = 0.0, clock = 0.0;
};
} // namespace

// The constructor values checked here are the baseline that later tests change or count on, for
// example ratio 4 in the changed-area cases.
TEST (LedLayer, TakesNoMouseAndLoadsItsFiveLampImages)
{
    LedLayer layer;
    bool self = true, children = true;
    layer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    for (const auto& img : layer.lampImages)
    {
        EXPECT_EQ (img.getWidth(), 49);
        EXPECT_EQ (img.getHeight(), 49);
    }
    // Construction state matches the parameter defaults.
    EXPECT_TRUE (layer.powered);
    EXPECT_EQ (layer.ratio, 4);
    EXPECT_TRUE (layer.detLink);
    EXPECT_FLOAT_EQ (layer.gr, 0.0f);
}

TEST (LedLayer, GainReductionLampsLightQuarterDbBelowTheirMark)
{
    struct Case { float gr; int lit; };
    // The threshold is each mark minus 0.25 dB. At 0.74 every lamp is dark, and at 0.8 the 1 dB
    // lamp lights because 0.8 >= 0.75. The pair 25.74/25.8 brackets the last lamp, and 40 dB still
    // lights only the 16 lamps there are.
    const Case cases[] = { { 0.0f, 0 }, { 0.74f, 0 }, { 0.8f, 1 }, { 1.75f, 2 }, { 5.0f, 5 },
                           { 9.9f, 10 }, { 25.74f, 15 }, { 25.8f, 16 }, { 40.0f, 16 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gr);
        LedLayer layer;
        layer.gr = c.gr;
        const auto lamps = litLamps (layer);
        EXPECT_EQ (countLit (lamps, "gr"), c.lit);
        if (c.lit == 1)
            EXPECT_TRUE (lamps.at ("gr1")); // the rightmost, marked 1 dB
    }
}

TEST (LedLayer, ModeLampsFollowTheirChoices)
{
    LampRig rig;
    struct Case { float detector, audio; const char* lampsOn; };
    const Case cases[] = {
        { 0, 0, "" },
        { 1, 1, "detHP audHP" },
        { 2, 2, "detBand audDist2" },
        { 3, 3, "detHP detBand audHP audDist2" },
        { 0, 4, "audDist3" },
        { 0, 5, "audHP audDist3" },
    };
    // With detector link off, detLink must stay dark in every case below. That makes it a check
    // that the detector and audio choices never light it.
    rig.in.link = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lampsOn);
        rig.in.detector = c.detector;
        rig.in.audio = c.audio;
        rig.step (0.016f);
        const auto lamps = litLamps (rig.layer);
        // An empty lampsOn string gives an empty array, so the first case expects all six lamps
        // dark.
        const juce::StringArray expected = juce::StringArray::fromTokens (c.lampsOn, " ", "");
        for (const char* name : { "detHP", "detBand", "audHP", "audDist2", "audDist3", "detLink" })
            EXPECT_EQ (lamps.at (name), expected.contains (name)) << name;
    }
}

TEST (LedLayer, RatioBypassBritishAndLinkLamps)
{
    LampRig rig;
    rig.in.ratio = 7.0f;
    rig.in.bypass = 1.0f;
    rig.in.british = 1.0f;
    rig.in.link = 1.0f;
    rig.in.imageLink = 1.0f;
    rig.step (0.016f);
    auto lamps = litLamps (rig.layer);
    EXPECT_EQ (countLit (lamps, "ratio"), 1);
    EXPECT_TRUE (lamps.at ("ratio7"));
    EXPECT_TRUE (lamps.at ("bypass"));
    EXPECT_TRUE (lamps.at ("british"));
    EXPECT_TRUE (lamps.at ("detLink"));
    EXPECT_TRUE (lamps.at ("imageLinkTop"));
    EXPECT_FALSE (lamps.at ("imageLinkBottom"));

    // Only the flag changes here; no step is taken, so paint alone must move the lamp.
    rig.layer.isBottom = true; // the bottom unit's image link lamp sits 40 px lower
    lamps = litLamps (rig.layer);
    EXPECT_FALSE (lamps.at ("imageLinkTop"));
    EXPECT_TRUE (lamps.at ("imageLinkBottom"));

    // The ratio is set straight on the layer, past stepLamps. This checks that paint itself
    // ignores an out-of-table index.
    rig.layer.ratio = 8; // an index outside the table lights no ratio lamp
    EXPECT_EQ (countLit (litLamps (rig.layer), "ratio"), 0);
}

TEST (LedLayer, PoweredOffUnitShowsNoLampAtAll)
{
    LampRig rig;
    rig.in.bypass = 1.0f;
    rig.in.british = 1.0f;
    rig.in.imageLink = 1.0f;
    rig.in.detector = 3.0f;
    rig.in.grDb = 12.0f;
    rig.in.outDb = 0.0f;
    rig.step (0.016f);
    // Bypass, British, image link, both detector lamps and 12 dB of reduction together give well
    // over 10 lit lamps before power goes off.
    EXPECT_GT (countLit (litLamps (rig.layer), ""), 10);

    rig.in.power = 0.0f;
    // Turning power off must report a repaint, and the next paint shows nothing even though every
    // other reading is unchanged.
    EXPECT_TRUE (rig.step (0.016f));
    EXPECT_EQ (countLit (litLamps (rig.layer), ""), 0);
}

TEST (LedLayer, MeterFollowsARiseAtOnceAndFallsAtThirtyDbPerSecond)
{
    LampRig rig;
    rig.in.grDb = 20.0f;
    // A rise is taken whole on the first tick, regardless of dt.
    rig.step (0.016f);
    EXPECT_FLOAT_EQ (rig.grShown, 20.0f);

    rig.in.grDb = 0.0f;
    // Five ticks of 0.1 s at 30 dB/s take 15 dB off, so the meter goes from 20 to 5. That lights
    // exactly the lamps up to the 5 dB mark.
    rig.run (5, 0.1f); // 0.5 s
    EXPECT_NEAR (rig.grShown, 5.0f, 1e-4f);
    EXPECT_NEAR (rig.layer.gr, 5.0f, 1e-4f);
    const auto lamps = litLamps (rig.layer);
    EXPECT_EQ (countLit (lamps, "gr"), 5);
    EXPECT_TRUE (lamps.at ("gr5"));
    EXPECT_FALSE (lamps.at ("gr6"));

    rig.in.grDb = 3.0f; // a reading above what is shown wins at once
    rig.step (0.016f);
    // The fall still applies because the fallen value is above the reading: 5 - 30 × 0.016 = 4.52,
    // which is above 3.
    EXPECT_NEAR (rig.grShown, 4.52f, 1e-4f);
    rig.run (10, 0.1f);
    // Ten more ticks would fall far below 3, but the display never goes under the current reading.
    EXPECT_FLOAT_EQ (rig.grShown, 3.0f);

    // Time steps of different size give the same fall.
    LampRig fine;
    fine.in.grDb = 20.0f;
    // A zero-length tick is enough to take the rise. Then 50 × 0.01 s covers the same 0.5 s as
    // above and lands at 5 dB within float error.
    fine.step (0.0f);
    fine.in.grDb = 0.0f;
    fine.run (50, 0.01f);
    EXPECT_NEAR (fine.grShown, 5.0f, 1e-3f);
}

TEST (LedLayer, DistortionLampHoldsAFifteenthOfASecondAfterOnePercent)
{
    LampRig rig;
    // 0.99 stays dark and 1.0 lights, so the threshold is inclusive at one percent.
    rig.in.distortionPercent = 0.99f;
    rig.step (0.016f);
    EXPECT_FALSE (rig.layer.thd);

    rig.in.distortionPercent = 1.0f;
    rig.step (0.016f);
    EXPECT_TRUE (rig.layer.thd);
    EXPECT_FALSE (rig.layer.redline);
    EXPECT_TRUE (litLamps (rig.layer).at ("thd"));

    rig.in.distortionPercent = 0.0f;
    // The checks put the hold's end between 0.14 and 0.16 s after the last reading at or above one
    // percent.
    rig.step (0.1f);
    EXPECT_TRUE (rig.layer.thd); // 0.1 s after
    rig.step (0.04f);
    EXPECT_TRUE (rig.layer.thd); // 0.14 s after
    rig.step (0.02f);
    EXPECT_FALSE (rig.layer.thd); // 0.16 s after
}

TEST (LedLayer, RedlineLampAboveMinusPointThreeDbOrThreePercentHoldsAQuarterSecond)
{
    LampRig rig;
    // Exactly -0.3 dB stays dark, so output must be strictly above it. The later ticks put the
    // hold's end between 0.24 and 0.26 s.
    rig.in.outDb = -0.3f;
    rig.step (0.016f);
    EXPECT_FALSE (rig.layer.redline);

    rig.in.outDb = -0.29f;
    rig.step (0.016f);
    EXPECT_TRUE (rig.layer.redline);
    rig.in.outDb = -20.0f;
    rig.step (0.1f);
    rig.step (0.1f);
    rig.step (0.04f);
    EXPECT_TRUE (rig.layer.redline); // 0.24 s after
    rig.step (0.02f);
    EXPECT_FALSE (rig.layer.redline); // 0.26 s after

    // Three percent distortion lights both the redline and the distortion lamp on one tick.
    rig.in.distortionPercent = 3.0f;
    rig.step (0.016f);
    EXPECT_TRUE (rig.layer.redline);
    EXPECT_TRUE (rig.layer.thd);
    const auto lamps = litLamps (rig.layer);
    EXPECT_TRUE (lamps.at ("redline"));
    EXPECT_TRUE (lamps.at ("thd"));

    rig.in.distortionPercent = 2.99f;
    // Two seconds at 2.99 percent let the redline hold lapse. The distortion lamp stays lit
    // because 2.99 is still at or above one percent.
    rig.run (20, 0.1f);
    EXPECT_FALSE (rig.layer.redline);
    EXPECT_TRUE (rig.layer.thd);
}

TEST (LedLayer, HoldsRunWhilePoweredOff)
{
    LampRig rig;
    rig.in.power = 0.0f;
    rig.in.outDb = 0.0f;
    rig.in.grDb = 10.0f;
    rig.step (0.016f);
    // Holds and the meter value are updated on the layer even with power off. Only the paint is
    // blank.
    EXPECT_TRUE (rig.layer.redline);
    EXPECT_FLOAT_EQ (rig.layer.gr, 10.0f);
    EXPECT_EQ (countLit (litLamps (rig.layer), ""), 0);
}

TEST (LedLayer, RepaintsOnlyWhenWhatItShowsChanged)
{
    LampRig rig;
    // A zero-length tick syncs the layer to the default readings, so the 20 steady ticks that
    // follow must all report no repaint.
    rig.step (0.0f); // bring the layer to the readings
    EXPECT_EQ (rig.run (20, 0.016f), 0); // steady state: no painting

    rig.in.grDb = 0.04f;
    // 0.04 dB differs from the painted 0 by less than the 0.05 dB dead band.
    EXPECT_FALSE (rig.step (0.0f));
    EXPECT_FLOAT_EQ (rig.layer.gr, 0.0f); // the layer keeps its last painted value
    rig.in.grDb = 0.05f; // the difference from the last painted value reaches 0.05 dB
    EXPECT_TRUE (rig.step (0.0f));
    EXPECT_FLOAT_EQ (rig.layer.gr, 0.05f);

    // Small steps that each stay under the dead band add up against the
    // last painted value.
    int repaints = 0;
    for (int i = 1; i <= 10; ++i)
    {
        // Readings go 0.07, 0.09, 0.11 and on up to 0.25, measured against the last painted value.
        // From 0.05 they repaint at 0.11 (a 0.06 gap), at 0.17 and at 0.23. The step to 0.25 is
        // only 0.02 and does not repaint.
        rig.in.grDb = 0.05f + 0.02f * (float) i;
        repaints += rig.step (0.0f) ? 1 : 0;
    }
    EXPECT_EQ (repaints, 3); // at 0.11, 0.17 and 0.23 dB
    EXPECT_NEAR (rig.layer.gr, 0.23f, 1e-5f);

    // Every flag change alone repaints.
    auto flips = [&rig] (float& field, float on)
    {
        const float old = field;
        field = on;
        const bool first = rig.step (0.0f);
        const bool again = rig.step (0.0f);
        field = old;
        rig.step (0.0f);
        return first && ! again;
    };
    EXPECT_TRUE (flips (rig.in.power, 0.0f));
    EXPECT_TRUE (flips (rig.in.ratio, 2.0f));
    EXPECT_TRUE (flips (rig.in.bypass, 1.0f));
    EXPECT_TRUE (flips (rig.in.british, 1.0f));
    EXPECT_TRUE (flips (rig.in.link, 0.0f));
    EXPECT_TRUE (flips (rig.in.imageLink, 1.0f));
    EXPECT_TRUE (flips (rig.in.detector, 2.0f));
    EXPECT_TRUE (flips (rig.in.audio, 4.0f));
}

TEST (LedLayer, RedrawsOnlyTheLampsThatWentOnOrOff)
{
    LedLayer layer;
    layer.setBounds (0, 0, Panel::unitPanelWidth, Panel::unitPanelHeight);
    const auto ratioLamp = [] (int i) { return LedLayer::lampArea (Panel::ratioLeds[(size_t) i]); };
    const auto grLamp = [] (int i) { return LedLayer::lampArea (Panel::grLeds[(size_t) i]); };

    struct Case
    {
        const char* what;
        std::function<void (LedLayer&)> change;
        std::vector<juce::Rectangle<int>> expected; // empty: nothing to redraw
    };
    // Lamp 15 is the 1 dB lamp at the right end of the meter. A ratio change must redraw both the
    // old and the new ratio lamp, and power off redraws the whole layer.
    const std::vector<Case> cases = {
        { "meter moves inside one lamp's step", [] (LedLayer& l) { l.gr = 0.7f; }, {} },
        { "meter reaches the 1 dB lamp", [] (LedLayer& l) { l.gr = 0.8f; }, { grLamp (15) } },
        { "meter reaches 3 dB", [] (LedLayer& l) { l.gr = 2.9f; }, { grLamp (15), grLamp (14), grLamp (13) } },
        { "ratio 4:1 to 2:1", [] (LedLayer& l) { l.ratio = 1; }, { ratioLamp (4), ratioLamp (1) } },
        { "bypass", [] (LedLayer& l) { l.bypass = true; }, { LedLayer::lampArea (Panel::bypass) } },
        { "power off", [] (LedLayer& l) { l.powered = false; }, { layer.getLocalBounds() } },
    };

    for (const auto& c : cases)
    {
        // Each case uses a new layer, so changes never pile up from one case to the next.
        LedLayer fresh;
        fresh.setBounds (layer.getBounds());
        const auto before = fresh.lamps();
        c.change (fresh);
        const auto area = fresh.changedArea (before, true);

        juce::RectangleList<int> expected;
        for (const auto& r : c.expected)
            expected.add (r);
        // Subtracting in both directions compares the two regions as sets of pixels, whatever
        // rectangles each list was built from.
        auto extra = area, missing = expected;
        extra.subtract (expected);
        missing.subtract (area);
        EXPECT_TRUE (extra.isEmpty() && missing.isEmpty()) << c.what << ": " << area.getBounds().toString() << " instead of "
                                       << expected.getBounds().toString();
    }

    // Each lamp's square holds all it paints: a lit lamp drawn alone leaves
    // nothing outside its square.
    LedLayer lit;
    // The ratio and detector-link lamps lit at construction are turned off and bypass is turned
    // on. Any paint outside bypass's square then fails the scan.
    lit.bypass = true;
    lit.ratio = -1;
    lit.detLink = false;
    juce::Image img (juce::Image::ARGB, Panel::unitPanelWidth, Panel::unitPanelHeight, true);
    {
        juce::Graphics g (img);
        lit.paint (g);
    }
    const auto square = LedLayer::lampArea (Panel::bypass);
    for (int y = 0; y < img.getHeight(); y += 1)
        for (int x = 0; x < img.getWidth(); x += 1)
            if (! square.contains (x, y))
                ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << "painted outside the lamp's square at " << x << "," << y;
}

TEST (LedLayer, ANotANumberReadingDoesNotFreezeTheMeter)
{
    LampRig rig;
    rig.in.grDb = 6.0f;
    rig.step (0.016f);
    // A NaN reading must not stick in the shown value. One second of falling at 30 dB/s from 6 dB
    // then has to reach the 0 dB reading exactly.
    rig.in.grDb = std::numeric_limits<float>::quiet_NaN();
    rig.step (0.016f);
    EXPECT_FALSE (std::isnan (rig.grShown));
    rig.in.grDb = 0.0f;
    rig.run (10, 0.1f);
    EXPECT_FLOAT_EQ (rig.layer.gr, 0.0f);
}
