/*
 * Lights one unit's panel lamps from its parameters and meter. lampSources binds the parameter
 * values and meter once, readLamps snapshots them, and stepLamps, given a clock and the elapsed
 * time in seconds, turns a snapshot into lamp states (the gain-reduction reading falls back slowly
 * and the THD and redline lamps hold on). It then stores those states in the layer's fields and
 * repaints only the lamps that changed. lamps() lists every lamp in one fixed order, which lets
 * changedArea compare two lists index by index, and paint draws the lit lamps only while powered.
 */
#include "editor/LedLayer.h"

#include "engine/PluginProcessor.h"

#include "editor/EmbeddedImage.h"

#include <cmath>

namespace
{
constexpr float grFallDbPerSecond = 30.0f;
constexpr float grDeadBandDb = 0.05f;
constexpr float grLampLead = 0.25f; // a lamp lights this far below its printed threshold
constexpr double thdHoldSeconds = 0.15;
constexpr double redlineHoldSeconds = 0.25;
constexpr float thdPercent = 1.0f;
constexpr float redlinePercent = 3.0f;
constexpr float redlineOutputDb = -0.3f;

// A parameter the tree lacks leaves the reading at its default.
float load (const std::atomic<float>* raw, float fallback)
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}
} // namespace

LedLayer::LedLayer()
{
    // Clicks pass through to the controls beneath.
    setInterceptsMouseClicks (false, false);

    lampImages[Panel::red] = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (led_red_on_png));
    lampImages[Panel::amber] = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (led_amber_on_png));
    lampImages[Panel::yellow] = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (led_yellow_on_png));
    lampImages[Panel::green] = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (led_green_on_png));
    lampImages[Panel::blue] = loadEmbeddedImage (VORNCLAMP_EMBEDDED_IMAGE (led_blue_on_png));
}

LedLayer::~LedLayer() = default;

void LedLayer::paint (juce::Graphics& g)
{
    // Unpowered, every lamp is dark whatever the other fields hold.
    if (! powered)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (const auto& lamp : lamps())
        drawLed (g, lamp.led, lamp.lit);
}

std::array<LedLayer::Lamp, LedLayer::numLamps> LedLayer::lamps() const
{
    std::array<Lamp, numLamps> out {};
    size_t n = 0;

    for (int i = 0; i < Panel::numGrLeds; ++i)
        out[n++] = { Panel::grLeds[(size_t) i], gr >= Panel::grDb[(size_t) i] - grLampLead };

    for (int i = 0; i < Panel::numRatioLeds; ++i)
        out[n++] = { Panel::ratioLeds[(size_t) i], i == ratio };

    out[n++] = { Panel::bypass, bypass };
    out[n++] = { Panel::redline, redline };
    out[n++] = { Panel::thd, thd };
    out[n++] = { Panel::detHP, detHP };
    out[n++] = { Panel::detBand, detBand };
    out[n++] = { Panel::detLink, detLink };
    out[n++] = { Panel::audHP, audHP };
    out[n++] = { Panel::audDist2, audDist2 };
    out[n++] = { Panel::audDist3, audDist3 };
    out[n++] = { isBottom ? Panel::imageLinkLedBottom : Panel::imageLinkLed, imageLink };
    out[n++] = { Panel::britishLed, british };
    // numLamps must equal the number of lamps added above.
    jassert (n == out.size());
    return out;
}

juce::Rectangle<int> LedLayer::lampArea (const Panel::Led& led)
{
    // The glow reaches 30 px from the centre; one more for anti-aliasing.
    constexpr float reach = 31.0f;
    // For example, a lamp at (100.4, 50) covers x 69.4 to 131.4, widened to whole pixels 69 to
    // 132.
    return juce::Rectangle<float> (led.x - reach, led.y - reach, 2.0f * reach, 2.0f * reach).getSmallestIntegerContainer();
}

juce::RectangleList<int> LedLayer::changedArea (const std::array<Lamp, numLamps>& before, bool poweredBefore) const
{
    juce::RectangleList<int> area;

    // A power change shows or hides every lamp at once, so the whole layer is repainted.
    if (powered != poweredBefore)
    {
        area.add (getLocalBounds());
        return area;
    }

    const auto now = lamps();

    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].lit != before[i].lit)
            area.add (lampArea (now[i].led));

    return area;
}

void LedLayer::drawLed (juce::Graphics& g, const Panel::Led& lamp, bool lit) const
{
    if (! lit)
        return;

    static const juce::Colour glowColour[Panel::numLedColours] = {
        juce::Colour (0xffff2414), juce::Colour (0xffff9a1c), juce::Colour (0xfffff03a),
        juce::Colour (0xff39ff4a), juce::Colour (0xff3aa8ff)
    };
    static constexpr float glowStrength[Panel::numLedColours] = { 0.62f, 0.5f, 0.42f, 0.45f, 0.55f };

    // An out-of-range colour falls back to the nearest table entry rather than reading past the
    // tables.
    const int k = juce::jlimit (0, Panel::numLedColours - 1, lamp.colour);
    const float x = lamp.x, y = lamp.y;
    const auto c = glowColour[k];
    const float s = glowStrength[k];

    // Radial glow of radius 30: full strength at the centre, 0.45 of it at 30 percent of the
    // radius, clear at the rim.
    juce::ColourGradient glow (c.withAlpha (s), x, y, c.withAlpha (0.0f), x + 30.0f, y, true);
    glow.addColour (0.3, c.withAlpha (0.45f * s));
    g.setGradientFill (glow);
    g.fillEllipse (x - 30.0f, y - 30.0f, 60.0f, 60.0f);

    g.setOpacity (1.0f);
    // The lamp image goes 24 px up and left of the lamp centre, over the glow.
    g.drawImageTransformed (lampImages[(size_t) k], juce::AffineTransform::translation (x - 24.0f, y - 24.0f), false);

    // A small highlight, the colour moved 45 percent toward white, fades out over 6 px.
    const auto h = c.interpolatedWith (juce::Colours::white, 0.45f);
    g.setGradientFill (juce::ColourGradient (h.withAlpha (0.45f), x, y, c.withAlpha (0.0f), x + 6.0f, y, true));
    g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
}

LampSources lampSources (VornClampAudioProcessor& processor, int unit)
{
    auto& tree = processor.apvts;
    auto unitValue = [&] (const char* name) { return tree.getRawParameterValue (VornClampAudioProcessor::pid (name, unit)); };

    LampSources s;
    s.power = unitValue ("power");
    s.ratio = unitValue ("ratio");
    s.detector = unitValue ("detector");
    s.audio = unitValue ("audio");
    s.bypass = unitValue ("bypass");
    s.british = unitValue ("british");
    s.link = tree.getRawParameterValue ("link");
    s.imageLink = tree.getRawParameterValue ("imageLink");
    // The meter index is clamped to 0 or 1, while the parameter ids take unit as given.
    s.meter = &processor.meters[(size_t) juce::jlimit (0, 1, unit)];
    return s;
}

LampReadings readLamps (const LampSources& s)
{
    LampReadings in;
    in.power = load (s.power, in.power);
    in.ratio = load (s.ratio, in.ratio);
    in.detector = load (s.detector, in.detector);
    in.audio = load (s.audio, in.audio);
    in.bypass = load (s.bypass, in.bypass);
    in.british = load (s.british, in.british);
    in.link = load (s.link, in.link);
    in.imageLink = load (s.imageLink, in.imageLink);

    // Without a meter, the gain reduction, distortion and output readings keep their defaults.
    if (s.meter != nullptr)
    {
        in.grDb = s.meter->grDb.load (std::memory_order_relaxed);
        in.distortionPercent = s.meter->distortionPercent.load (std::memory_order_relaxed);
        in.outDb = s.meter->outDb.load (std::memory_order_relaxed);
    }
    return in;
}

LampReadings readLamps (VornClampAudioProcessor& processor, int unit)
{
    return readLamps (lampSources (processor, unit));
}

bool stepLamps (LedLayer& layer, float& grShown, double& thdUntil, double& redUntil,
                const LampReadings& in, double clock, float dt)
{
    const bool powered = in.power > 0.5f;

    // Follows rises at once and falls at 30 dB/s: shown 10, dt 0.02 and reading 9.8 give max(9.4,
    // 9.8) = 9.8; a reading of 12 jumps straight to 12.
    grShown = juce::jmax (grShown - grFallDbPerSecond * dt, in.grDb);

    const int ratio = juce::roundToInt (in.ratio);

    // Each reading over the limit pushes the deadline on, so the lamp stays lit 0.15 s past the
    // last one (0.25 s for redline, which also trips when output exceeds -0.3 dB).
    if (in.distortionPercent >= thdPercent)
        thdUntil = clock + thdHoldSeconds;
    if (in.distortionPercent >= redlinePercent || in.outDb > redlineOutputDb)
        redUntil = clock + redlineHoldSeconds;

    const bool thd = thdUntil > clock;
    const bool redline = redUntil > clock;
    const bool bypass = in.bypass > 0.5f;

    // Detector codes: 1 lights detHP, 2 lights detBand, 3 lights both.
    const int d = juce::roundToInt (in.detector);
    const bool detHP = d == 1 || d == 3;
    const bool detBand = d == 2 || d == 3;

    // Audio codes 1, 3 and 5 light audHP; 2 and 3 light audDist2; 4 and 5 light audDist3.
    const int a = juce::roundToInt (in.audio);
    const bool audHP = a == 1 || a == 3 || a == 5;
    const bool audDist2 = a == 2 || a == 3;
    const bool audDist3 = a == 4 || a == 5;

    const bool british = in.british > 0.5f;
    const bool detLink = in.link > 0.5f;
    const bool imageLink = in.imageLink > 0.5f;

    // Gain reduction moving less than 0.05 dB counts as no change, which spares repaints from
    // meter jitter.
    const bool changed = powered != layer.powered
                         || ! (std::abs (grShown - layer.gr) < grDeadBandDb) // also when not a number
                         || ratio != layer.ratio || thd != layer.thd || redline != layer.redline
                         || bypass != layer.bypass || detHP != layer.detHP || detBand != layer.detBand
                         || detLink != layer.detLink || audHP != layer.audHP || audDist2 != layer.audDist2
                         || audDist3 != layer.audDist3 || imageLink != layer.imageLink
                         || british != layer.british;
    if (! changed)
        return false;

    // Taken before the fields change: changedArea compares this list with the one the new fields
    // give.
    const auto lampsBefore = layer.lamps();
    const bool poweredBefore = layer.powered;
    layer.powered = powered;
    layer.gr = grShown;
    layer.ratio = ratio;
    layer.thd = thd;
    layer.redline = redline;
    layer.bypass = bypass;
    layer.detHP = detHP;
    layer.detBand = detBand;
    layer.detLink = detLink;
    layer.audHP = audHP;
    layer.audDist2 = audDist2;
    layer.audDist3 = audDist3;
    layer.imageLink = imageLink;
    layer.british = british;

    // Only the lamps that went on or off are drawn again: a repaint of the
    // whole layer would redraw the panel and every knob beneath it.
    for (const auto& r : layer.changedArea (lampsBefore, poweredBefore))
        layer.repaint (r);

    // True when any lamp state or the stored gain reduction changed.
    return true;
}
