/*
 * Draws every bitmap of a rack-style faceplate procedurally, using JUCE Graphics for shapes and
 * text and direct pixel access for grain, metal and soft lighting. drawAll renders each image once
 * into a named Artwork entry: two brushed-metal panels with printed legends and unlit lamps, lamp
 * images, four knob layers, keys and rockers. composeFaceplate later looks those entries up by
 * file name and layers them for two stacked units according to a ComposeState. drawAll reads the
 * three typefaces that Fonts::load fills, so those are loaded first. Fixed noise seeds make every
 * run produce the same pixels. Lamp positions and colours appear both in printedLamps and in
 * composeFaceplate's drawLit calls, so the two lists must stay in step.
 */
#include "Artwork.h"

#include <algorithm>
#include <cmath>

namespace artwork
{
using namespace juce;

namespace
{
// A float constant, so the trigonometry below stays in float without casts.
constexpr float pi = MathConstants<float>::pi;

//==============================================================================
// Small deterministic noise source (xorshift32), so every run draws the same
// grain and brush streaks.
struct Noise
{
    // Zero is a fixed point of xorshift and would make unit() return 0 forever, so a zero seed is
    // swapped for a fixed non-zero one.
    explicit Noise (uint32 seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    float unit() // 0 .. 1
    {
        // The shift triple 13, 17, 5 is the standard xorshift32 choice, which cycles through all
        // 2^32 - 1 non-zero states.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the top 24 bits and scales them by 2^-24, which float holds exactly. The result is
        // in [0, 1): state 0xFFFFFFFF gives 16777215 / 16777216 ≈ 0.99999994, never 1.
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }

    float symmetric() { return unit() * 2.0f - 1.0f; } // -1 .. 1

    float gaussian() // roughly normal, unit variance
    {
        // The sum of four uniforms has mean 2 and variance 4/12 = 1/3. Subtracting 2 centres it,
        // and multiplying by √3 ≈ 1.7320508 brings the variance to 1. Results stay within ±2√3 ≈
        // ±3.46.
        return (unit() + unit() + unit() + unit() - 2.0f) * 1.7320508f;
    }

    uint32 state;
};

// Hermite ease: the result is 0 at or below e0 and 1 at or above e1, with zero slope at both ends.
// For example, a point a quarter of the way gives t = 0.25 and 0.0625 × 2.5 = 0.15625.
float smoothstep (float e0, float e1, float x)
{
    const auto t = jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

Colour rgb (uint32 argb) { return Colour (argb); }

//==============================================================================
// Text helpers. Printed words are placed by the bounds of their outlines, so
// a word given as "x 165 to 445, y 44 to 103" covers exactly those pixels.

Path textOutline (const Typeface::Ptr& face, const String& text, float extraKerning = 0.0f)
{
    // The text is laid out at a fixed height of 100 at the origin. Every caller uses only the
    // outline's bounds and rescales it, so this size sets only the precision of the curves. The
    // kerning factor is applied before any scaling.
    GlyphArrangement ga;
    ga.addLineOfText (Font (FontOptions (face).withHeight (100.0f).withKerningFactor (extraKerning)), text, 0.0f, 0.0f);
    Path p;
    ga.createPath (p);
    return p;
}

/** Fits the word's outline into the inclusive pixel box x0..x1, y0..y1. */
void textInBox (Graphics& g, const Typeface::Ptr& face, const String& text,
                float x0, float y0, float x1, float y1, Colour colour, float extraKerning = 0.0f)
{
    // The box is inclusive, so it spans one pixel more than x1 - x0. For example, 165..445 ×
    // 44..103 gives w = 281 and h = 60.
    auto p = textOutline (face, text, extraKerning);
    const auto b = p.getBounds();
    const auto w = x1 + 1.0f - x0, h = y1 + 1.0f - y0;
    // The outline's top-left corner moves to the origin, width and height are stretched
    // independently to fill the box, and the result is placed at x0, y0. The word's aspect ratio
    // is not kept.
    p.applyTransform (AffineTransform::translation (-b.getX(), -b.getY())
                          .scaled (w / b.getWidth(), h / b.getHeight())
                          .translated (x0, y0));
    g.setColour (colour);
    g.fillPath (p);
}

/** Scales the word so it spans rows y0..y1 and centres it on pixel column cx
    (an inclusive-pixel centre, so 292.5 is the line between 292 and 293). */
Rectangle<float> textCentred (Graphics& g, const Typeface::Ptr& face, const String& text,
                              float cx, float y0, float y1, Colour colour, float widthScale = 1.0f, float extraKerning = 0.0f)
{
    auto p = textOutline (face, text, extraKerning);
    const auto b = p.getBounds();
    const auto h = y1 + 1.0f - y0;
    // Only the height is fixed. The width follows the word's own aspect ratio, times widthScale.
    const auto s = h / b.getHeight();
    const auto w = b.getWidth() * s * widthScale;
    // Takes the inclusive-pixel centre back to a coordinate. With cx = 292.5 and w = 50, left is
    // 268, so the word spans 268..318 and is centred on 293, the line between pixels 292 and 293.
    const auto left = cx + 0.5f - w * 0.5f;
    p.applyTransform (AffineTransform::translation (-b.getX(), -b.getY())
                          .scaled (s * widthScale, s)
                          .translated (left, y0));
    g.setColour (colour);
    g.fillPath (p);
    // Returns the area actually filled, so a caller can place other marks next to the word, as the
    // power bracket does.
    return { left, y0, w, h };
}

//==============================================================================
// Pixel helpers.

/** Adds a little grain to the opaque parts of an image (plastic or paint texture). */
void addGrain (Image& img, uint32 seed, float amount, Rectangle<int> area)
{
    Noise n (seed);
    Image::BitmapData bm (img, Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The noise is drawn before the transparency check. Each pixel of the area therefore
            // always takes the same offset from the stream, whatever the image's shape.
            const auto d = n.symmetric() * amount;
            const auto c = bm.getPixelColour (x, y);
            if (c.getAlpha() == 0)
                continue;
            // The same offset goes on all three channels, so the grain changes brightness without
            // tinting. Alpha is kept as it is.
            auto f = [d] (float v) { return jlimit (0.0f, 1.0f, v + d); };
            bm.setPixelColour (x, y, Colour::fromFloatRGBA (f (c.getFloatRed()), f (c.getFloatGreen()),
                                                            f (c.getFloatBlue()), c.getFloatAlpha()));
        }
}

//==============================================================================
// Lamps, shared by the lamp images and the unlit lamps printed on the panels.

struct LampColours
{
    // ARGB values for a lamp when lit and when unlit.
    uint32 lit, unlit;
};

// Indexed by the colour index that drawLamp, printedLamps, the ratio colour lists and
// composeFaceplate all use. lampNames must follow the same order.
const LampColours lampColours[5] {
    { 0xffdd060c, 0xff260405 }, // red
    { 0xfffbc80d, 0xff2e2608 }, // amber
    { 0xfff0f60b, 0xff2d2e08 }, // yellow
    { 0xff53e309, 0xff112805 }, // green
    { 0xff0605dd, 0xff040426 }, // blue
};

// Layers are painted back to front: optional glow, panel recess, dark rim, lens body, lower
// reflection, highlight. The recess has a radius of 12, so it fits the 49 px lamp image around its
// centre.
void drawLamp (Graphics& g, float cx, float cy, int colourIndex, bool lit)
{
    const auto centre = rgb (lit ? lampColours[colourIndex].lit : lampColours[colourIndex].unlit);
    const auto r = 10.5f;

    // Only a lit amber lamp gets the outer glow. The other colours draw no halo here.
    if (lit && colourIndex == 1)
    {
        // Amber lamps bleed a little light into the lens surround.
        ColourGradient glow (centre.withAlpha (0.30f), cx, cy, centre.withAlpha (0.0f), cx + 13.0f, cy, true);
        g.setGradientFill (glow);
        g.fillEllipse (cx - 13.0f, cy - 12.0f, 26.0f, 24.0f);
    }

    // Recess in the panel: shadowed at the top, a lit lip at the bottom.
    ColourGradient recess (Colour (0xff000000), cx, cy - r - 1.5f, Colour (0xff3a3a3c), cx, cy + r + 1.5f, false);
    g.setGradientFill (recess);
    // The recess is 1.5 px wider than the rim all round, so a thin shadowed ring stays visible
    // outside the lens.
    g.fillEllipse (cx - r - 1.5f, cy - r - 1.5f, 2.0f * r + 3.0f, 2.0f * r + 3.0f);

    // Dark rim of the lens.
    g.setColour (centre.interpolatedWith (Colours::black, lit ? 0.55f : 0.6f));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // Lens body: brightest a little below the centre, where the light exits.
    const auto inner = r - 1.2f;
    // Lit lamps lighten towards white at the core, while unlit ones are only brightened a little,
    // so they stay dark.
    const auto core = lit ? centre.interpolatedWith (Colours::white, 0.28f) : centre.brighter (0.25f);
    // The radial gradient is centred 1.5 px below the middle and reaches its dark edge colour 1.5
    // px beyond the lens radius. The stop at 0.45 holds the plain base colour between the core and
    // the edge.
    ColourGradient body (core, cx, cy + 1.5f, centre.interpolatedWith (Colours::black, 0.45f), cx, cy + 1.5f + inner + 1.5f, true);
    body.addColour (0.45, centre);
    g.setGradientFill (body);
    g.fillEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner);

    // Reflection of the room in the lower part of the dome.
    ColourGradient lower (Colours::white.withAlpha (0.0f), cx, cy + 2.0f, Colours::white.withAlpha (lit ? 0.18f : 0.10f), cx, cy + inner, false);
    g.setGradientFill (lower);
    Path crescent;
    crescent.addEllipse (cx - inner + 1.0f, cy - inner + 1.0f, 2.0f * inner - 2.0f, 2.0f * inner - 2.0f);
    Path cut;
    cut.addEllipse (cx - inner, cy - inner - 3.0f, 2.0f * inner, 2.0f * inner);
    // With even-odd filling, the area where the two ellipses overlap cancels out. What remains is
    // the lower sliver of the first ellipse and the top of the raised one.
    crescent.setUsingNonZeroWinding (false);
    crescent.addPath (cut);
    g.saveState();
    Path clip;
    clip.addEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner);
    // The raised ellipse pokes out above the lens, so clipping to the lens keeps only the lower
    // crescent. saveState and restoreState keep this clip from reaching the highlight drawn next.
    g.reduceClipRegion (clip);
    g.fillPath (crescent);
    g.restoreState();

    // Specular highlight above the centre.
    const auto hw = 9.0f, hh = 5.5f, hy = cy - 6.8f;
    ColourGradient spec (Colours::white.withAlpha (lit ? 0.92f : 0.55f), cx, hy, Colours::white.withAlpha (0.0f), cx, hy + hh, false);
    g.setGradientFill (spec);
    g.fillEllipse (cx - hw * 0.5f, hy, hw, hh);
    g.setColour (Colours::white.withAlpha (lit ? 0.9f : 0.5f));
    // A small solid hot spot near the top of the gradient highlight.
    g.fillEllipse (cx - 2.4f, hy + 0.6f, 3.2f, 2.0f);
}

Image drawLampImage (int colourIndex, bool lit)
{
    // The image is cleared to transparent. Its centre at 24.5 is the middle of pixel 24, which
    // matches callers placing the image at x - 24 for a lamp centred on pixel x.
    Image img (Image::ARGB, 49, 49, true);
    Graphics g (img);
    drawLamp (g, 24.5f, 24.5f, colourIndex, lit);
    return img;
}

//==============================================================================
// Brushed charcoal metal.

Image brushedMetal (int w, int h, uint32 seed)
{
    Noise n (seed);
    // Holds the luminance offsets for every pixel, row by row, before they are turned into
    // colours.
    std::vector<float> lum ((size_t) (w * h));
    std::vector<float> row ((size_t) w);

    std::vector<float> longRow ((size_t) w);

    // Noise smoothed along the row over about the given length, scaled to unit spread.
    auto streaks = [&] (std::vector<float>& v, float length) {
        for (auto& x : v)
            x = n.gaussian();
        // Coefficient of a one-pole smoother whose decay length is about `length` pixels. For
        // length 22, a = e^(-1/22) ≈ 0.956.
        const auto a = std::exp (-1.0f / length);
        // A forward pass followed by a backward pass cancels the one-sided lag of the filter, so
        // the streaks are symmetric. Running this twice smooths further. Each pass starts its
        // accumulator at the edge value, so there is no ramp up from zero.
        for (int pass = 0; pass < 2; ++pass)
        {
            float acc = v[0];
            for (int x = 0; x < w; ++x)
                v[(size_t) x] = acc = a * acc + (1.0f - a) * v[(size_t) x];
            acc = v[(size_t) (w - 1)];
            for (int x = w - 1; x >= 0; --x)
                v[(size_t) x] = acc = a * acc + (1.0f - a) * v[(size_t) x];
        }
        double sum = 0, sq = 0;
        for (auto x : v)
        {
            sum += x;
            sq += (double) x * x;
        }
        // Smoothing shrinks the spread more for longer lengths. Scaling back to mean 0 and
        // standard deviation 1 means the weights 1.1 and 1.3 below alone set how strong each kind
        // of streak is. The 1e-12 floor keeps the square root away from a zero or negative
        // variance.
        const auto mean = (float) (sum / w);
        const auto sd = (float) std::sqrt (jmax (1e-12, sq / w - (double) mean * mean));
        for (auto& x : v)
            x = (x - mean) / sd;
    };

    float previousRow = 0.0f;
    for (int y = 0; y < h; ++y)
    {
        // Fine streaks of a few tens of pixels and long ones over hundreds.
        streaks (row, 22.0f);
        streaks (longRow, 160.0f);

        // Each row is a little lighter or darker than its neighbours.
        const auto rowLevel = previousRow * 0.3f + n.gaussian() * 0.95f;
        previousRow = rowLevel;

        for (int x = 0; x < w; ++x)
            lum[(size_t) (y * w + x)] = 2.0f * rowLevel + 1.1f * row[(size_t) x] + 1.3f * longRow[(size_t) x] + 0.5f * n.gaussian();
    }

    Image img (Image::ARGB, w, h, false);
    Image::BitmapData bm (img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto fy = (float) y / (float) (h - 1);
        // Light from above: the top of the panel a touch brighter.
        const auto vertical = 2.2f - 4.4f * fy;
        for (int x = 0; x < w; ++x)
        {
            const auto fx = (float) x / (float) (w - 1);
            // Broad sheen across the brushed grain, and light falling off towards the ends.
            const auto sheen = 1.6f * std::cos ((fx - 0.28f) * 2.0f * pi * 0.9f) * (1.0f - 0.6f * fy)
                               - 2.5f * std::pow (std::abs (fx - 0.45f) * 2.0f, 3.0f);
            // A base grey of 27.5 out of 255 gives the dark charcoal.
            const auto v = 27.5f + lum[(size_t) (y * w + x)] + vertical + sheen;
            const auto r = jlimit (0.0f, 255.0f, v);
            // Blue sits 1.8 levels above red and green, which gives the metal a slightly cool
            // cast.
            const auto b = jlimit (0.0f, 255.0f, v + 1.8f);
            bm.setPixelColour (x, y, Colour ((uint8) roundToInt (r), (uint8) roundToInt (r), (uint8) roundToInt (b)));
        }
    }
    return img;
}

//==============================================================================
// Panel furniture.

const Colour white (0xffffffff);
const Colour yellow (0xfffff02d);
const Colour slotColour (0xfff5f5f3);

void drawSlot (Graphics& g, float x0, float y0)
{
    // Rack-ear slot, 54 x 27: the light surround shows through it.
    const Rectangle<float> r (x0, y0, 54.0f, 27.0f);
    g.setColour (slotColour);
    // A corner radius of half the 27 px height gives round ends.
    g.fillRoundedRectangle (r, 13.5f);

    g.saveState();
    Path clip;
    clip.addRoundedRectangle (r, 13.5f);
    // The wall shadow is clipped to the slot, so it darkens only inside the cut.
    g.reduceClipRegion (clip);
    // The thickness of the panel shows as a shadowed upper wall.
    ColourGradient wall (Colour (0x70000000), 0.0f, y0, Colour (0x00000000), 0.0f, y0 + 6.0f, false);
    g.setGradientFill (wall);
    g.fillRect (r);
    g.restoreState();

    // Bright bevel on the lower lip of the cut.
    Path lip;
    lip.addRoundedRectangle (r.reduced (0.5f), 13.0f);
    // The outline stroke runs from dark at the top to light at the bottom. This reads as the lower
    // lip catching the light.
    ColourGradient edge (Colour (0x40000000), 0.0f, y0, Colour (0x38ffffff), 0.0f, y0 + 27.0f, false);
    g.setGradientFill (edge);
    g.strokePath (lip, PathStrokeType (1.0f));
}

void drawScrew (Graphics& g, float cx, float cy, float angle)
{
    const auto rx = 10.0f, ry = 9.5f;

    // Contact shadow on the metal.
    ColourGradient shadow (Colour (0x90000000), cx + 0.8f, cy + 1.5f, Colour (0x00000000), cx + 0.8f + rx + 2.5f, cy + 1.5f, true);
    g.setGradientFill (shadow);
    g.fillEllipse (cx - rx - 2.0f, cy - ry - 1.0f, 2.0f * rx + 5.5f, 2.0f * ry + 5.0f);

    // Domed head.
    ColourGradient head (Colour (0xffd9d9d7), cx - 3.5f, cy - 4.0f, Colour (0xff5b5b5d), cx + rx, cy + ry, true);
    head.addColour (0.55, Colour (0xff98989a));
    g.setGradientFill (head);
    g.fillEllipse (cx - rx, cy - ry, 2.0f * rx, 2.0f * ry);
    g.setColour (Colour (0x80000000));
    g.drawEllipse (cx - rx + 0.5f, cy - ry + 0.5f, 2.0f * rx - 1.0f, 2.0f * ry - 1.0f, 1.0f);

    // Cross recess: a dark slot with a bright lower edge.
    const auto t = AffineTransform::rotation (angle).translated (cx, cy);
    for (int arm = 0; arm < 2; ++arm)
    {
        // The second arm is turned a further 90°, and then the screw's common rotation and
        // position are applied.
        const auto armT = AffineTransform::rotation ((float) arm * pi * 0.5f).followedBy (t);
        Path edgeLight, slot;
        // The light strip lies 0.5 px below the dark slot and is drawn first. Only its lower edge
        // shows from under the slot.
        edgeLight.addRoundedRectangle (-6.5f, -1.0f, 13.0f, 3.0f, 1.0f);
        slot.addRoundedRectangle (-6.5f, -1.5f, 13.0f, 3.0f, 1.0f);
        g.setColour (Colour (0x50ffffff));
        g.fillPath (edgeLight, armT);
        g.setColour (Colour (0xff232325));
        g.fillPath (slot, armT);
    }
    g.setColour (Colour (0xff151517));
    g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

void hLine (Graphics& g, float x0, float x1, float y0) // 2 px, inclusive pixel range x0..x1, rows y0, y0+1
{
    // Inclusive on both ends, so hLine (g, 1060, 1499, 21) fills 440 px across rows 21 and 22.
    g.fillRect (x0, y0, x1 + 1.0f - x0, 2.0f);
}

void vLine (Graphics& g, float x0, float y0, float y1)
{
    // Two pixels wide, columns x0 and x0 + 1, covering rows y0..y1 inclusive.
    g.fillRect (x0, y0, 2.0f, y1 + 1.0f - y0);
}

/** High-pass slope symbol in the inclusive box, with its small "HP" legend. */
void drawHighPassSymbol (Graphics& g, const Fonts& f, float x0, float y0, float x1, float y1)
{
    Path slope;
    const auto bottom = y1 - 0.5f;
    slope.startNewSubPath (x0 + 1.0f, bottom);
    // The curve climbs from the lower left and levels off 19 px in. From there a straight line
    // runs to the right edge of the box.
    slope.cubicTo (x0 + 7.0f, bottom - 4.0f, x0 + 9.0f, y0 + 2.0f, x0 + 19.0f, y0 + 1.0f);
    slope.lineTo (x1 + 0.5f, y0 + 1.0f);
    g.setColour (white);
    g.strokePath (slope, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
    // The legend fills the 17 × 11 px lower-right corner of the same box.
    textInBox (g, f.bold, "HP", x1 - 16.0f, y1 - 10.0f, x1, y1, white);
}

void drawBellSymbol (Graphics& g, float x0, float y0, float x1, float y1)
{
    Path bell;
    const auto w = x1 + 1.0f - x0;
    const auto base = y1 - 0.5f, top = y0 + 1.0f;
    const int steps = 60;
    for (int i = 0; i <= steps; ++i)
    {
        const auto u = (float) i / (float) steps;
        const auto x = x0 + 1.0f + u * (w - 2.0f);
        // d runs from -2.6 to +2.6. At the ends, exp(-d²/2) ≈ 0.034, so the bell starts and
        // finishes close to the base line.
        const auto d = (u - 0.5f) * 5.2f;
        const auto y = base - (base - top) * std::exp (-d * d * 0.5f);
        if (i == 0)
            bell.startNewSubPath (x, y);
        else
            bell.lineTo (x, y);
    }
    g.setColour (white);
    g.strokePath (bell, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
}

void drawSineSymbol (Graphics& g, float x0, float y0, float x1, float y1)
{
    Path sine;
    const auto w = x1 + 1.0f - x0, h = y1 + 1.0f - y0;
    // The amplitude leaves a pixel of margin, so the 2 px stroke stays inside the box.
    const auto mid = y0 + h * 0.5f, amp = h * 0.5f - 1.0f;
    const int steps = 80;
    for (int i = 0; i <= steps; ++i)
    {
        const auto u = (float) i / (float) steps;
        const auto x = x0 + 1.0f + u * (w - 2.0f);
        // Screen y grows downward, so subtracting makes the wave rise first.
        const auto y = mid - amp * std::sin (u * 2.0f * pi);
        if (i == 0)
            sine.startNewSubPath (x, y);
        else
            sine.lineTo (x, y);
    }
    g.setColour (white);
    g.strokePath (sine, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
}

// A lamp's centre pixel on a unit panel, with its index into lampColours.
struct PrintedLamp
{
    float x, y;
    int colour;
};

/** Every lamp printed on a unit panel (top-unit coordinates). */
std::vector<PrintedLamp> printedLamps (bool bottomUnit)
{
    std::vector<PrintedLamp> lamps;
    for (int i = 0; i < 16; ++i)
        lamps.push_back ({ 520.0f + 33.0f * (float) i, 52.0f, i < 3 ? 0 : (i < 6 ? 1 : 2) });
    // One colour per ratio position: the seven ratios plus NUKE at index 7. composeFaceplate keeps
    // an identical list.
    const int ratioColours[8] { 0, 3, 3, 3, 3, 0, 0, 4 };
    for (int i = 0; i < 8; ++i)
        lamps.push_back ({ 545.0f + 62.0f * (float) i, 184.0f, ratioColours[i] });
    lamps.push_back ({ 757, 112, 0 });   // bypass
    lamps.push_back ({ 1092, 100, 0 });  // redline
    lamps.push_back ({ 1092, 127, 2 });  // 1% THD
    lamps.push_back ({ 1303, 58, 3 });   // detector HP
    lamps.push_back ({ 1303, 92, 2 });   // detector 6K band
    lamps.push_back ({ 1303, 126, 0 });  // detector link
    lamps.push_back ({ 1458, 58, 3 });   // audio HP
    lamps.push_back ({ 1458, 92, 2 });   // audio Dist 2
    lamps.push_back ({ 1458, 126, 0 });  // audio Dist 3
    lamps.push_back ({ 420, 160, 0 });   // British mode
    // On the bottom unit this lamp sits 40 px lower, at the end of the yellow line drawPanel adds
    // there. composeFaceplate lights it at the same two heights.
    lamps.push_back ({ 292, bottomUnit ? 200.0f : 160.0f, 0 }); // stereo image link
    return lamps;
}

/** Lamp centres are pixel centres: a 49 px lamp image placed at (x - 24, y - 24)
    has its middle at x + 0.5, y + 0.5. */
void drawPrintedLamps (Graphics& g, bool bottomUnit)
{
    for (auto& l : printedLamps (bottomUnit))
        drawLamp (g, l.x + 0.5f, l.y + 0.5f, l.colour, false);
}

Image drawPanel (const Fonts& f, bool bottomUnit)
{
    const int w = 2800, h = 258;
    // Each unit uses a different seed, so the two panels do not show identical grain.
    auto img = brushedMetal (w, h, bottomUnit ? 0x51a7e3u : 0x2c4f17u);
    Graphics g (img);

    // Rack ears.
    for (auto x : { 27.0f, 2719.0f })
        for (auto y : { 29.0f, 203.0f })
            drawSlot (g, x, y);
    // Each unit picks the four angles in a different order, so no screw repeats the one at the
    // same place on the other unit.
    const float screwAngles[4] { 0.31f, 1.02f, 0.64f, 0.12f };
    drawScrew (g, 103.0f, 68.5f, screwAngles[bottomUnit ? 1 : 0]);
    drawScrew (g, 103.0f, 186.5f, screwAngles[bottomUnit ? 2 : 3]);
    drawScrew (g, 2666.0f, 60.5f, screwAngles[bottomUnit ? 3 : 2]);
    drawScrew (g, 2666.0f, 194.5f, screwAngles[bottomUnit ? 0 : 1]);

    // Name section: a frame open to the right.
    {
        Path frame;
        frame.startNewSubPath (480.0f, 24.0f);
        frame.lineTo (136.0f, 24.0f);
        frame.quadraticTo (128.0f, 24.0f, 128.0f, 32.0f);
        frame.lineTo (128.0f, 228.0f);
        frame.quadraticTo (128.0f, 236.0f, 136.0f, 236.0f);
        frame.lineTo (480.0f, 236.0f);
        g.setColour (white);
        g.strokePath (frame, PathStrokeType (2.0f));
    }
    textInBox (g, f.boldItalic, "Vornclamp", 165, 44, 445, 103, white);
    textCentred (g, f.boldItalic, "Stereo", 292.5f, 118, 128, yellow);
    textCentred (g, f.boldItalic, "Image Link", 292.5f, 134, 147, yellow);
    textCentred (g, f.boldItalic, "British", 420.5f, 118, 128, yellow);
    textCentred (g, f.boldItalic, "Mode (1:1)", 420.5f, 134, 147, yellow);
    if (bottomUnit)
    {
        g.setColour (yellow);
        // Columns 291–292 straddle the lamp centre at 292.5. The line joins the label to the lamp
        // that sits lower on this unit.
        vLine (g, 291, 150, 185);
    }

    // Gain-reduction meter.
    const char* grNumbers[16] { "26", "23", "20", "17", "14", "12", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1" };
    for (int i = 0; i < 16; ++i)
        textCentred (g, f.bold, grNumbers[i], 520.0f + 33.0f * (float) i, 20, 31, white);
    textCentred (g, f.bold, "GAIN REDUCTION", 767, 72, 86, white, 1.0f, 0.06f);
    textInBox (g, f.bold, "BY", 718, 103, 737, 115, white);
    textInBox (g, f.bold, "PASS", 776, 103, 818, 115, white);

    // Ratio row.
    const char* ratios[7] { "1:1", "2:1", "3:1", "4:1", "6:1", "10:1", "20:1" };
    for (int i = 0; i < 7; ++i)
        textCentred (g, f.bold, ratios[i], 545.0f + 62.0f * (float) i, 152, 165, white);
    // NUKE takes the eighth ratio position, x = 545 + 62 × 7 = 979.
    textCentred (g, f.boldItalic, "NUKE", 545.0f + 62.0f * 7.0f, 152, 165, white);
    textInBox (g, f.boldItalic, "Opto", 840, 201, 870, 214, white);
    {
        Path bracket;
        bracket.startNewSubPath (528.0f, 160.0f);
        bracket.lineTo (528.0f, 228.0f);
        bracket.quadraticTo (528.0f, 236.0f, 536.0f, 236.0f);
        // The bracket line breaks between x 640 and 736, and the RATIO legend is printed in that
        // gap (656..720).
        bracket.lineTo (640.0f, 236.0f);
        bracket.startNewSubPath (736.0f, 236.0f);
        bracket.lineTo (1178.0f, 236.0f);
        bracket.quadraticTo (1188.0f, 236.0f, 1188.0f, 226.0f);
        bracket.lineTo (1188.0f, 152.0f);
        g.setColour (white);
        g.strokePath (bracket, PathStrokeType (2.0f));
    }
    textInBox (g, f.bold, "RATIO", 656, 227, 720, 243, white);

    // Overload lamps.
    drawSineSymbol (g, 1009, 100, 1061, 123);
    textInBox (g, f.bold, "REDLINE", 1108, 92, 1171, 102, white);
    textInBox (g, f.bold, "1% THD", 1108, 119, 1162, 130, white);

    // Detector column.
    drawHighPassSymbol (g, f, 1228, 48, 1269, 67);
    drawBellSymbol (g, 1232, 83, 1283, 100);
    textInBox (g, f.bold, "Link", 1237, 120, 1267, 131, white);

    // Audio column.
    drawHighPassSymbol (g, f, 1375, 48, 1416, 67);
    textInBox (g, f.bold, "Dist 2", 1382, 84, 1422, 95, white);
    textInBox (g, f.bold, "Dist 3", 1382, 118, 1422, 129, white);

    // Key legends and the rule above the key section.
    textCentred (g, f.bold, "RATIO", 1134.5f, 214, 228, white);
    textCentred (g, f.bold, "DETECTOR", 1269.5f, 214, 228, white);
    textCentred (g, f.bold, "AUDIO", 1419.5f, 214, 228, white);
    g.setColour (white);
    hLine (g, 1060, 1499, 21);

    // Knob section.
    const char* headings[5] { "INPUT", "ATTACK", "RELEASE", "OUTPUT", "POWER" };
    const float headingX[5] { 1597.0f, 1828.5f, 2063.0f, 2315.0f, 2595.0f };
    Rectangle<float> powerHeading;
    // Every heading is printed, but the loop keeps only the last rectangle returned, POWER's. The
    // power bracket below starts from that one.
    for (int i = 0; i < 5; ++i)
        powerHeading = textCentred (g, f.bold, headings[i], headingX[i], 9, 27, white);
    const float knobX[4] { 1648, 1892, 2136, 2380 };
    const float bracketEnd[4] { 1767, 1992, 2251, 2535 };
    g.setColour (white);
    for (int i = 0; i < 4; ++i)
    {
        // A short 2 px tick drops at each knob's column, and a 2 px rule runs right from it along
        // rows 17–18 to that knob's bracket end.
        vLine (g, knobX[i] - 1.0f, 17, 31);
        hLine (g, knobX[i] - 1.0f, bracketEnd[i], 17);
    }
    {
        // Power bracket: right along the top, down the side, back along the bottom.
        Path power;
        // The bracket starts 8 px past POWER's right edge, rounded up to a whole pixel, so it
        // clears the word whatever width the font gives it.
        power.startNewSubPath (std::ceil (powerHeading.getRight()) + 8.0f, 22.0f);
        power.lineTo (2682.0f, 22.0f);
        power.quadraticTo (2690.0f, 22.0f, 2690.0f, 30.0f);
        power.lineTo (2690.0f, 228.0f);
        power.quadraticTo (2690.0f, 236.0f, 2682.0f, 236.0f);
        power.lineTo (2560.0f, 236.0f);
        g.setColour (white);
        g.strokePath (power, PathStrokeType (2.0f));
    }
    hLine (g, 1530, 2499, 251);
    textInBox (g, f.boldItalic, "Opto(10)", 1985, 234, 2044, 247, white);
    textInBox (g, f.boldItalic, "Opto(0)", 2233, 234, 2284, 247, white);

    // The lamps go on after the legends, so a lens covers any text that reaches it.
    drawPrintedLamps (g, bottomUnit);

    // Edge bevel: the folded edge catches the light at the top and falls into
    // shadow at the bottom.
    {
        Path edge;
        edge.addRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 6.5f);
        // The outer edge line fades from a faint light at the top, through nearly clear at
        // mid-height, to a strong shadow at the bottom.
        ColourGradient light (Colour (0x38ffffff), 0.0f, 0.0f, Colour (0x90000000), 0.0f, (float) h, false);
        light.addColour (0.5, Colour (0x08ffffff));
        g.setGradientFill (light);
        g.strokePath (edge, PathStrokeType (1.0f));
        Path inner;
        inner.addRoundedRectangle (1.5f, 1.5f, (float) w - 3.0f, (float) h - 3.0f, 5.5f);
        ColourGradient soft (Colour (0x14ffffff), 0.0f, 0.0f, Colour (0x40000000), 0.0f, (float) h, false);
        soft.addColour (0.5, Colour (0x00000000));
        g.setGradientFill (soft);
        g.strokePath (inner, PathStrokeType (1.0f));
    }

    // Rounded corners: outside them the light surround.
    {
        Path corners;
        corners.addRectangle (0.0f, 0.0f, (float) w, (float) h);
        corners.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 7.0f);
        // Even-odd filling of the full rectangle plus the rounded one leaves only the four corner
        // slivers outside the rounding. These are painted in the surround colour.
        corners.setUsingNonZeroWinding (false);
        g.setColour (slotColour);
        g.fillPath (corners);
    }
    return img;
}

//==============================================================================
// Knob layers, all 251 x 251 around (125.5, 125.5).

constexpr float knobC = 125.5f;
constexpr float dialR = 106.5f;

Image drawKnobShadow()
{
    Image img (Image::ARGB, 251, 251, true);
    Image::BitmapData bm (img, Image::BitmapData::readWrite);
    // The shadow centre sits 5 px right of and 10.5 px below the knob centre.
    const float sx = 130.5f, sy = 136.0f;
    for (int y = 0; y < 251; ++y)
        for (int x = 0; x < 251; ++x)
        {
            const auto d = std::hypot ((float) x + 0.5f - sx, (float) y + 0.5f - sy);
            // Alpha is 191/255 out to radius 62, then fades smoothly to nothing at 117. Every
            // pixel is written, including the fully transparent ones.
            const auto a = 191.0f / 255.0f * (1.0f - smoothstep (62.0f, 117.0f, d));
            bm.setPixelColour (x, y, Colours::black.withAlpha (a));
        }
    return img;
}

Image drawKnobSkirt (const Fonts& f)
{
    Image img (Image::ARGB, 251, 251, true);
    {
        Graphics g (img);
        // Cream dial: flat face, rolling off at the rim.
        ColourGradient face (Colour (0xfff0ede4), knobC, knobC, Colour (0xffc9c4b6), knobC + dialR, knobC, true);
        face.addColour (0.84, Colour (0xffeeebe2));
        face.addColour (0.95, Colour (0xffe2ded3));
        g.setGradientFill (face);
        g.fillEllipse (knobC - dialR, knobC - dialR, 2.0f * dialR, 2.0f * dialR);
    }
    // Grain is added after the face is filled and before the ink is drawn, so ticks and numerals
    // stay solid.
    addGrain (img, 0x6b1d, 0.006f, { 0, 0, 251, 251 });
    {
        Graphics g (img);
        const auto ink = Colour (0xff161513);
        g.setColour (ink);

        // Scale: 0 at 12 o'clock, counter-clockwise, 3 degrees per 0.1.
        const auto outer = 101.5f;
        // 101 ticks at 3° steps cover 300°. Every tenth tick is long and every fifth is medium: k
        // = 35, for example, is 9.5 px long and 1.8 px thick at -105°.
        for (int k = 0; k <= 100; ++k)
        {
            const auto theta = -(float) k * 3.0f * pi / 180.0f; // clockwise from 12 o'clock
            const bool whole = k % 10 == 0, half = k % 5 == 0;
            const auto len = whole ? 14.0f : (half ? 9.5f : 5.5f);
            const auto thick = whole ? 2.4f : (half ? 1.8f : 1.2f);
            Path tick;
            // Each tick starts at the outer radius and runs inward by its length, before being
            // rotated about the knob centre.
            tick.addRectangle (-thick * 0.5f, -outer, thick, len);
            g.fillPath (tick, AffineTransform::rotation (theta).translated (knobC, knobC));
        }
        // Scale arc joining the tick ends.
        Path arc;
        // The arc sweeps from 0 to -300°, the same range as the ticks, just outside their outer
        // ends.
        arc.addCentredArc (knobC, knobC, outer + 0.6f, outer + 0.6f, 0.0f, -300.0f * pi / 180.0f, 0.0f, true);
        g.strokePath (arc, PathStrokeType (1.2f));

        // Numerals inside the long ticks, tops outward.
        for (int v = 0; v <= 10; ++v)
        {
            // Numeral v sits at -30 v°, the angle of tick k = 10 v.
            const auto theta = -(float) v * 30.0f * pi / 180.0f;
            auto p = textOutline (f.condensedBold, String (v));
            const auto b = p.getBounds();
            const auto s = 13.0f / b.getHeight();
            const auto numeralR = 79.5f;
            // Each numeral is centred on its own bounds, scaled to 13 px high, moved up to radius
            // 79.5, then turned to its angle. Its top therefore faces away from the centre.
            p.applyTransform (AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                                  .scaled (s)
                                  .translated (0.0f, -numeralR)
                                  .rotated (theta)
                                  .translated (knobC, knobC));
            g.fillPath (p);
        }
    }
    return img;
}

Image drawKnobLight()
{
    Image img (Image::ARGB, 251, 251, true);
    Image::BitmapData bm (img, Image::BitmapData::readWrite);
    const float maxAlpha = 203.0f / 255.0f;
    for (int y = 0; y < 251; ++y)
        for (int x = 0; x < 251; ++x)
        {
            const auto dx = (float) x + 0.5f - knobC, dy = (float) y + 0.5f - knobC;
            const auto d = std::hypot (dx, dy);
            // Only the ring between radius 60 and just past the dial edge gets any light.
            // Everything else stays transparent.
            if (d > dialR + 1.5f || d < 60.0f)
                continue;

            // Premultiplied accumulation, layer by layer (shadow, shade, highlight, rim).
            float r = 0, gg = 0, b = 0, a = 0;
            // Source-over compositing on premultiplied values: each call lays a colour with alpha
            // ca over what has built up so far.
            auto over = [&] (float cr, float cg, float cb, float ca) {
                r = cr * ca + r * (1.0f - ca);
                gg = cg * ca + gg * (1.0f - ca);
                b = cb * ca + b * (1.0f - ca);
                a = ca + a * (1.0f - ca);
            };

            // A one-pixel soft edge, so the layers that use it fade out across the dial's rim.
            const auto inDial = 1.0f - smoothstep (dialR - 0.5f, dialR + 0.5f, d);
            // The cosine between the pixel's direction from the centre and the upper-left
            // diagonal. At dx = dy = -10 it is 20 × 0.7071 / 14.14 = 1, and on the lower right it
            // is -1.
            const auto towardLight = d > 0 ? (-dx - dy) * 0.70710678f / d : 0.0f; // 1 at upper left

            // Shadow the cap throws onto the dial, down and to the right.
            const auto ds = std::hypot (dx - 3.5f, dy - 5.5f);
            // The shadow circle is centred 3.5 px right and 5.5 px down. The second factor starts
            // it only at radius 62–68, outside the cap.
            const auto capShadow = 0.62f * (1.0f - smoothstep (66.0f, 84.0f, ds)) * smoothstep (62.0f, 68.0f, d);
            over (0.0f, 0.0f, 0.0f, capShadow * inDial);

            // Conical skirt: turned away from the light on the lower right.
            const auto ring = smoothstep (68.0f, 86.0f, d);
            const auto shade = 0.22f * jmax (0.0f, -towardLight) * ring;
            over (0.0f, 0.0f, 0.0f, shade * inDial);

            // Soft highlight on the upper left of the ring.
            const auto hl = 0.30f * std::pow (jmax (0.0f, towardLight), 2.0f)
                            * smoothstep (70.0f, 84.0f, d) * (1.0f - smoothstep (92.0f, 105.0f, d));
            over (1.0f, 0.99f, 0.95f, hl * inDial);

            // The chamfered edge of the dial catches the light on the upper left.
            const auto chamfer = 0.45f * std::pow (jmax (0.0f, towardLight), 1.5f) * jmax (0.0f, 1.0f - std::abs (d - (dialR - 2.6f)) / 1.4f);
            over (1.0f, 1.0f, 0.97f, chamfer);

            // Thin dark rim round the dial edge, deepest on the lower right.
            const auto rim = (0.48f + 0.3f * jmax (0.0f, -towardLight)) * (1.0f - std::abs (d - (dialR - 0.6f)) / 2.0f);
            over (0.08f, 0.07f, 0.06f, jmax (0.0f, rim));

            // Caps the layer's opacity at 203/255, however many layers stacked up.
            a = jmin (a, maxAlpha);
            if (a <= 0.0f)
                continue;
            // Dividing by alpha turns the premultiplied sums back into the straight colour that
            // Colour takes. The clamps catch channels pushed above 1 after alpha was capped.
            const auto scale = 1.0f / jmax (a, 1e-6f);
            bm.setPixelColour (x, y, Colour::fromFloatRGBA (jlimit (0.0f, 1.0f, r * scale), jlimit (0.0f, 1.0f, gg * scale),
                                                            jlimit (0.0f, 1.0f, b * scale), a));
        }
    return img;
}

Path scallop (float cx, float cy, float rMid, float depth, int lobes)
{
    Path p;
    // 14 × 96 points give each of 14 lobes 96 samples.
    const int steps = 14 * 96;
    for (int i = 0; i < steps; ++i)
    {
        const auto phi = (float) i / (float) steps * 2.0f * pi;
        const auto r = rMid + depth * std::cos ((float) lobes * phi);
        // The angle is measured clockwise from 12 o'clock, because x uses sin and y uses -cos.
        const auto x = cx + r * std::sin (phi), y = cy - r * std::cos (phi);
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    p.closeSubPath();
    return p;
}

Image drawKnobCap()
{
    Image img (Image::ARGB, 251, 251, true);
    Graphics g (img);
    // 14 lobes between radius 65.5 and 69.75, one centred at 3 o'clock (and so at 9 o'clock).
    const auto outline = scallop (knobC, knobC, 67.625f, -2.125f, 14);

    // Silver-white rim, lit from the upper left.
    ColourGradient silver (Colour (0xfffbfbf9), knobC - 52.0f, knobC - 58.0f, Colour (0xff8e8e8c), knobC + 50.0f, knobC + 60.0f, false);
    silver.addColour (0.45, Colour (0xffdededc));
    silver.addColour (0.75, Colour (0xffb4b4b2));
    g.setGradientFill (silver);
    g.fillPath (outline);

    // Each lobe rounds over: darker towards the edge of the scallop.
    g.saveState();
    g.reduceClipRegion (outline);
    // The gradient is clear out to 84% of radius 70 (58.8 px), then darkens to the edge. It is
    // clipped to the scallop, so only the lobes darken.
    ColourGradient roll (Colour (0x00000000), knobC, knobC, Colour (0x50000000), knobC + 70.0f, knobC, true);
    roll.addColour (0.84, Colour (0x00000000));
    g.setGradientFill (roll);
    g.fillEllipse (knobC - 70.0f, knobC - 70.0f, 140.0f, 140.0f);
    g.restoreState();
    g.setColour (Colour (0x60000000));
    g.strokePath (outline, PathStrokeType (1.0f));

    // Bevel where the rim meets the ring: bright on the lower right.
    ColourGradient bevel (Colour (0xff6e6e6c), knobC - 40.0f, knobC - 40.0f, Colour (0xfff4f4f2), knobC + 40.0f, knobC + 40.0f, false);
    g.setGradientFill (bevel);
    // Each disc from here on is smaller than the one before and covers its middle. What shows is a
    // 1.5 px bevel, a 6.5 px black ring and a 1 px lip round the centre disc.
    g.fillEllipse (knobC - 58.5f, knobC - 58.5f, 117.0f, 117.0f);

    // Black ring.
    ColourGradient black (Colour (0xff3a3a3a), knobC - 40.0f, knobC - 40.0f, Colour (0xff050505), knobC + 30.0f, knobC + 30.0f, false);
    g.setGradientFill (black);
    g.fillEllipse (knobC - 57.0f, knobC - 57.0f, 114.0f, 114.0f);

    // Gloss on the black ring, upper left.
    {
        Path gloss;
        // The arc runs between -2.3 and -0.55 radians, measured clockwise from 12 o'clock, at
        // radius 54 inside the black ring.
        gloss.addCentredArc (knobC, knobC, 54.0f, 54.0f, 0.0f, -2.3f, -0.55f, true);
        ColourGradient glossFill (Colour (0x70ffffff), knobC - 38.0f, knobC - 38.0f, Colour (0x00ffffff), knobC + 10.0f, knobC - 54.0f, false);
        g.setGradientFill (glossFill);
        g.strokePath (gloss, PathStrokeType (2.2f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    // Lip of the centre disc.
    ColourGradient lip (Colour (0xfff6f5f1), knobC - 30.0f, knobC - 30.0f, Colour (0xff8c8a85), knobC + 30.0f, knobC + 30.0f, false);
    g.setGradientFill (lip);
    g.fillEllipse (knobC - 50.5f, knobC - 50.5f, 101.0f, 101.0f);

    // Flat off-white centre disc.
    ColourGradient centre (Colour (0xffe1dfd9), knobC - 30.0f, knobC - 36.0f, Colour (0xffd3d1cb), knobC + 30.0f, knobC + 36.0f, false);
    g.setGradientFill (centre);
    g.fillEllipse (knobC - 49.5f, knobC - 49.5f, 99.0f, 99.0f);
    return img;
}

//==============================================================================
// Keys and rockers.

Image drawKey (int w, int h, Colour middle, uint32 seed)
{
    Image img (Image::ARGB, w, h, true);
    {
        Graphics g (img);
        const Rectangle<float> all (0.0f, 0.0f, (float) w, (float) h);
        const auto corner = 6.0f;

        // Body of the key: its side walls, seen from a little above, so the
        // lower wall shows deeper and darker than the upper one.
        ColourGradient walls (middle.interpolatedWith (Colours::white, 0.12f).darker (0.3f), 0.0f, 0.0f,
                              middle.darker (2.2f), 0.0f, (float) h, false);
        walls.addColour (0.55, middle.darker (0.9f));
        g.setGradientFill (walls);
        g.fillRoundedRectangle (all, corner);

        // Top face, slightly crowned: light along the top, falling off below.
        const auto face = Rectangle<float> (2.5f, 1.8f, (float) w - 5.0f, (float) h - 5.8f);
        ColourGradient top (middle.interpolatedWith (Colours::white, 0.16f), 0.0f, face.getY(),
                            middle.darker (0.28f), 0.0f, face.getBottom(), false);
        top.addColour (0.45, middle);
        g.setGradientFill (top);
        g.fillRoundedRectangle (face, corner - 2.0f);

        // Soft sheen on the upper half of the face.
        g.saveState();
        Path faceClip;
        faceClip.addRoundedRectangle (face, corner - 2.0f);
        g.reduceClipRegion (faceClip);
        // The sheen is centred above the face, so only the lower fringe of its radial fade reaches
        // into the face.
        ColourGradient sheen (Colours::white.withAlpha (0.13f), face.getCentreX(), face.getY() - face.getHeight() * 0.25f,
                              Colours::white.withAlpha (0.0f), face.getCentreX() + face.getWidth() * 0.55f, face.getY() - face.getHeight() * 0.25f, true);
        g.setGradientFill (sheen);
        g.fillRect (face);
        g.restoreState();

        // Bright edge where the face turns into the upper wall, a dark seam at the bottom.
        g.setColour (Colours::white.withAlpha (0.30f));
        g.fillRoundedRectangle (face.getX() + 2.0f, face.getY(), face.getWidth() - 4.0f, 1.0f, 0.5f);
        g.setColour (Colours::black.withAlpha (0.25f));
        g.fillRect (face.getX() + 2.0f, face.getBottom() - 0.5f, face.getWidth() - 4.0f, 1.0f);
        g.setColour (Colours::black.withAlpha (0.45f));
        // The dark outline is drawn half a pixel in, so the 1 px stroke stays inside the image.
        g.drawRoundedRectangle (all.reduced (0.5f), corner - 0.5f, 1.0f);
    }
    // Grain goes on after all drawing, over every opaque pixel of the key. Each key image passes
    // its own seed.
    addGrain (img, seed, 0.010f, { 0, 0, w, h });
    return img;
}

Image drawRocker (bool on)
{
    Image img (Image::ARGB, 93, 129, true);
    Graphics g (img);
    const Rectangle<float> bezel (1.0f, 1.0f, 91.0f, 127.0f);

    // Dark grey bezel with a rounded, lit upper edge.
    ColourGradient frame (Colour (0xff5a5a5e), 0.0f, bezel.getY(), Colour (0xff232325), 0.0f, bezel.getBottom(), false);
    frame.addColour (0.5, Colour (0xff3a3a3d));
    g.setGradientFill (frame);
    g.fillRoundedRectangle (bezel, 9.0f);
    ColourGradient rimLight (Colour (0x50ffffff), 0.0f, bezel.getY(), Colour (0x00ffffff), 0.0f, bezel.getY() + 30.0f, false);
    g.setGradientFill (rimLight);
    g.drawRoundedRectangle (bezel.reduced (1.5f), 7.5f, 1.2f);
    g.setColour (Colour (0xb0000000));
    g.drawRoundedRectangle (bezel.reduced (0.5f), 8.5f, 1.0f);

    // Opening in the bezel, with its shadowed upper wall.
    const auto opening = bezel.reduced (9.0f);
    g.setColour (Colour (0xff040404));
    g.fillRoundedRectangle (opening, 5.0f);
    g.setColour (Colour (0x30ffffff));
    // A faint light line just below the opening reads as its lit lower lip.
    g.fillRect (opening.getX() + 4.0f, opening.getBottom() + 0.5f, opening.getWidth() - 8.0f, 1.0f);

    // Paddle: the raised half faces the light, the pressed half lies back in shadow.
    const auto paddle = opening.reduced (3.0f);
    // The paddle is split into two halves of equal height that meet at the hinge.
    const auto upper = paddle.withHeight (paddle.getHeight() * 0.5f);
    const auto lower = paddle.withTrimmedTop (paddle.getHeight() * 0.5f);
    auto drawHalf = [&] (Rectangle<float> r, bool raised, bool isUpper) {
        Path p;
        // Only the outer end of each half is rounded (the top of the upper half, the bottom of the
        // lower), so the halves meet square at the hinge.
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 4.0f, 4.0f,
                               isUpper, isUpper, ! isUpper, ! isUpper);
        const auto outerY = isUpper ? r.getY() : r.getBottom();
        const auto hingeY = isUpper ? r.getBottom() : r.getY();
        if (raised)
        {
            ColourGradient cg (Colour (0xff56565a), 0.0f, outerY, Colour (0xff1d1d1f), 0.0f, hingeY, false);
            cg.addColour (0.35, Colour (0xff3a3a3d));
            g.setGradientFill (cg);
            g.fillPath (p);
            // Bright leading edge at the outer end.
            g.setColour (Colour (0x55ffffff));
            g.fillRect (r.getX() + 4.0f, isUpper ? r.getY() + 0.5f : r.getBottom() - 2.5f, r.getWidth() - 8.0f, 2.0f);
            // Side walls.
            ColourGradient sides (Colour (0x40000000), r.getX(), 0.0f, Colour (0x00000000), r.getX() + 8.0f, 0.0f, false);
            g.setGradientFill (sides);
            g.fillRect (r.getX(), r.getY(), 8.0f, r.getHeight());
            ColourGradient sidesR (Colour (0x00000000), r.getRight() - 8.0f, 0.0f, Colour (0x50000000), r.getRight(), 0.0f, false);
            g.setGradientFill (sidesR);
            g.fillRect (r.getRight() - 8.0f, r.getY(), 8.0f, r.getHeight());
        }
        else
        {
            ColourGradient cg (Colour (0xff18181a), 0.0f, outerY, Colour (0xff0a0a0b), 0.0f, hingeY, false);
            g.setGradientFill (cg);
            g.fillPath (p);
            // Shadow of the raised half falling across the hinge.
            ColourGradient shade (Colour (0xa0000000), 0.0f, hingeY, Colour (0x00000000), 0.0f, hingeY + (isUpper ? -14.0f : 14.0f), false);
            g.setGradientFill (shade);
            g.fillRect (r);
        }
        // Marking: "I" above, "O" below.
        const auto c = r.getCentre().translated (0.0f, isUpper ? -2.0f : 2.0f);
        g.setColour (Colours::white.withAlpha (raised ? 1.0f : 0.72f));
        if (isUpper)
            g.fillRoundedRectangle (c.x - 2.0f, c.y - 10.0f, 4.0f, 20.0f, 1.0f);
        else
            g.drawEllipse (c.x - 8.5f, c.y - 10.0f, 17.0f, 20.0f, 3.4f);
    };
    // When on, the upper "I" half lies pressed in shadow and the lower "O" half is raised. When
    // off, it is the other way round.
    drawHalf (upper, ! on, true);
    drawHalf (lower, on, false);

    // The hinge between the halves.
    g.setColour (Colour (0xff000000));
    g.fillRect (paddle.getX(), upper.getBottom() - 1.0f, paddle.getWidth(), 2.0f);
    g.setColour (Colour (0x30ffffff));
    // The thin highlight sits 1 px below the hinge when on and 2 px above it when off.
    g.fillRect (paddle.getX() + 2.0f, upper.getBottom() + (on ? 1.0f : -2.0f), paddle.getWidth() - 4.0f, 1.0f);
    return img;
}

// Same order as lampColours, so an index picks a matching colour and file name.
const char* const lampNames[5] { "red", "amber", "yellow", "green", "blue" };

const Artwork* findArtwork (const std::vector<Artwork>& images, const String& name)
{
    // A linear search for the first entry with this file name. Returns nullptr when there is none.
    for (auto& a : images)
        if (a.fileName == name)
            return &a;
    return nullptr;
}
} // namespace

//==============================================================================
bool Fonts::load (const File& folder)
{
    auto loadFace = [&] (const char* name) -> Typeface::Ptr {
        MemoryBlock data;
        // A missing or empty file gives nullptr for that face.
        if (! folder.getChildFile (name).loadFileAsData (data) || data.isEmpty())
            return nullptr;
        return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };
    bold = loadFace ("DejaVuSans-Bold.ttf");
    boldItalic = loadFace ("DejaVuSans-BoldOblique.ttf");
    condensedBold = loadFace ("DejaVuSansCondensed-Bold.ttf");
    // Succeeds only when all three faces loaded.
    return bold != nullptr && boldItalic != nullptr && condensedBold != nullptr;
}

std::vector<Artwork> drawAll (const Fonts& fonts)
{
    std::vector<Artwork> all;
    // Entries are pushed in alphabetical order of file name. The panels are the only entries whose
    // last field is false.
    all.push_back ({ "key.png", drawKey (80, 45, Colour (0xff696867), 0x4b1u), true });
    all.push_back ({ "key_dark.png", drawKey (58, 30, Colour (0xff272727), 0x4b2u), true });
    all.push_back ({ "knob_cap.png", drawKnobCap(), true });
    all.push_back ({ "knob_light.png", drawKnobLight(), true });
    all.push_back ({ "knob_shadow.png", drawKnobShadow(), true });
    all.push_back ({ "knob_skirt.png", drawKnobSkirt (fonts), true });
    // Lamp colour indices in the alphabetical order of their names. Each colour adds its _off
    // image, then its _on image.
    const int alphabetical[5] { 1, 4, 3, 0, 2 }; // amber, blue, green, red, yellow
    for (auto k : alphabetical)
        for (auto lit : { false, true })
            all.push_back ({ String ("led_") + lampNames[k] + (lit ? "_on.png" : "_off.png"), drawLampImage (k, lit), true });
    all.push_back ({ "panel.png", drawPanel (fonts, false), false });
    all.push_back ({ "panel_bottom.png", drawPanel (fonts, true), false });
    all.push_back ({ "rocker_off.png", drawRocker (false), true });
    all.push_back ({ "rocker_on.png", drawRocker (true), true });
    return all;
}

//==============================================================================
void composeFaceplate (Graphics& g, const std::vector<Artwork>& images, const ComposeState& state)
{
    auto img = [&] (const char* name) {
        const auto* a = findArtwork (images, name);
        // A name not found in the list yields an empty Image.
        return a != nullptr ? a->image : Image();
    };
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.setColour (Colour (0xfff6f6f4));
    // 2800 × 520 holds both 258 px panels. The second one starts at y 262, leaving a 4 px band of
    // background between them.
    g.fillRect (0, 0, 2800, 520);
    g.drawImageTransformed (img ("panel.png"), {}, false);
    g.drawImageTransformed (img ("panel_bottom.png"), AffineTransform::translation (0.0f, 262.0f), false);

    // Indexed like lampColours: red, amber, yellow, green, blue.
    const Image lit[5] { img ("led_red_on.png"), img ("led_amber_on.png"), img ("led_yellow_on.png"),
                         img ("led_green_on.png"), img ("led_blue_on.png") };
    const Colour glowColour[5] { Colour (0xffff2414), Colour (0xffff9a1c), Colour (0xfffff03a), Colour (0xff39ff4a), Colour (0xff3aa8ff) };
    const float glowStrength[5] { 0.62f, 0.5f, 0.42f, 0.45f, 0.55f };
    // The values printed above the meter lamps, in the same left-to-right order.
    const float grDb[16] { 26, 23, 20, 17, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };

    for (int u = 0; u < 2; ++u)
    {
        // Every position below is a top-panel coordinate, moved down by this offset for the bottom
        // unit.
        const auto dy = 262.0f * (float) u;

        // Keys and the rocker, as the unit panel places them.
        auto drawKeyAt = [&] (const Image& face, float x, float y, float w, float h, float corner) {
            g.setColour (Colours::black.withAlpha (0.35f));
            // A shadow offset 2.5 px right and 4 px down and 2 px smaller than the key, so it
            // peeks out below and to the right.
            g.fillRoundedRectangle (x + 2.5f, y + 4.0f, jmax (0.0f, w - 2.0f), jmax (0.0f, h - 2.0f), corner);
            // The fill above set a translucent black, and drawImage draws at the current colour's
            // opacity. Resetting it to 1 keeps the key face from being drawn at 35%.
            g.setOpacity (1.0f);
            g.drawImage (face, Rectangle<float> (x, y, w, h), RectanglePlacement::stretchToFit);
        };
        for (auto x : { 1094.0f, 1229.0f, 1379.0f })
            drawKeyAt (img ("key.png"), x, 159.0f + dy, 82.0f, 46.0f, 8.0f);
        // Only the top unit gets the key at x 251.
        if (u == 0)
            drawKeyAt (img ("key.png"), 251.0f, 177.0f, 82.0f, 46.0f, 7.0f);
        drawKeyAt (img ("key.png"), 379.0f, 177.0f + dy, 82.0f, 46.0f, 7.0f);
        drawKeyAt (img ("key_dark.png"), 611.0f, 97.0f + dy, 58.0f, 30.0f, 7.0f);
        g.setOpacity (1.0f);
        g.drawImageTransformed (img (state.power[u] ? "rocker_on.png" : "rocker_off.png"),
                                AffineTransform::translation (2549.0f, 71.0f + dy), false);

        // Knobs: shadow, rotated skirt, light, cap.
        const float knobX[4] { 1648, 1892, 2136, 2380 };
        for (int k = 0; k < 4; ++k)
        {
            const auto cx = knobX[k], cy = 141.0f + dy;
            // Moves the 251 px layer so its centre, 125.5, lands on the knob centre.
            const auto t = AffineTransform::translation (cx - 125.5f, cy - 125.5f);
            g.drawImageTransformed (img ("knob_shadow.png"), t, false);
            // A knob value in 0..10 scale units turns the skirt by 30° per unit, converted to
            // radians. Numeral v is printed at -30 v°, so a value of v brings that numeral to 12
            // o'clock. For example, 2.5 gives 75°.
            const auto angle = state.knobs[u][k] * 30.0f * 0.017453292f;
            // Only the skirt rotates. The shadow, light and cap are drawn unrotated, so their
            // lighting stays fixed while the scale turns under them.
            g.drawImageTransformed (img ("knob_skirt.png"), t.followedBy (AffineTransform::rotation (angle, cx, cy)), false);
            g.drawImageTransformed (img ("knob_light.png"), t, false);
            g.drawImageTransformed (img ("knob_cap.png"), t, false);
        }

        // An unpowered unit shows no lit lamps, only the unlit ones printed on its panel.
        if (! state.power[u])
            continue;

        // Lit lamps, drawn the way the lamp layer draws them.
        auto drawLit = [&] (float x, float y, int k) {
            y += dy;
            const auto c = glowColour[k];
            const auto s = glowStrength[k];
            // The glow fades from the colour at strength s to nothing over 30 px, with a stop at
            // 30% of the radius holding 45% of that strength.
            ColourGradient glow (c.withAlpha (s), x, y, c.withAlpha (0.0f), x + 30.0f, y, true);
            glow.addColour (0.3, c.withAlpha (0.45f * s));
            g.setGradientFill (glow);
            g.fillEllipse (x - 30.0f, y - 30.0f, 60.0f, 60.0f);
            g.setOpacity (1.0f);
            // Placing the 49 px image at x - 24 puts its centre on the pixel centre x + 0.5,
            // exactly over the unlit lamp printed there.
            g.drawImageTransformed (lit[k], AffineTransform::translation (x - 24.0f, y - 24.0f), false);
            const auto hot = c.interpolatedWith (Colours::white, 0.45f);
            ColourGradient spot (hot.withAlpha (0.45f), x, y, c.withAlpha (0.0f), x + 6.0f, y, true);
            g.setGradientFill (spot);
            g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
        };
        for (int i = 0; i < 16; ++i)
            if (state.gainReduction[u] >= grDb[i] - 0.25f)
                drawLit (520.0f + 33.0f * (float) i, 52.0f, i < 3 ? 0 : (i < 6 ? 1 : 2));
        const int ratioColours[8] { 0, 3, 3, 3, 3, 0, 0, 4 };
        // state.ratio picks both the lamp's position and its colour, as the 0..7 index shared by
        // both lists.
        drawLit (545.0f + 62.0f * (float) state.ratio[u], 184.0f, ratioColours[state.ratio[u]]);
        drawLit (1303, 126, 0);                    // detector link
        drawLit (1458, 58, 3);                     // audio HP
        // The top unit lights the 1% THD lamp, and the bottom unit lights the detector band lamp
        // instead.
        if (u == 0)
            drawLit (1092, 127, 2);                // 1% THD
        else
            drawLit (1303, 92, 2);                 // detector 6K band
        drawLit (292, u == 0 ? 160.0f : 200.0f, 0); // stereo image link
    }
}
} // namespace artwork
