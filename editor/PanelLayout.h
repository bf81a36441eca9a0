#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Fixed positions on a unit panel, in design pixels relative to the panel's
// top-left corner (the bottom unit uses the same values, its panel starting
// 262 px lower on the faceplate). One design pixel is one pixel of the panel
// artwork, so these match the lamps and knobs printed there.
namespace Panel
{
// A lamp: its centre and its colour index into the five lit-lamp images.
struct Led
{
    float x;
    float y;
    int colour; // 0 red, 1 amber, 2 yellow, 3 green, 4 blue
};

enum LedColour
{
    red = 0,
    amber,
    yellow,
    green,
    blue,
    numLedColours
};

constexpr int unitPanelWidth = 2800;
constexpr int unitPanelHeight = 258;
constexpr int unitPanelStride = 262; // y offset of the bottom unit on the faceplate

constexpr int numGrLeds = 16;
constexpr int numRatioLeds = 8;

namespace detail
{
constexpr std::array<Led, numGrLeds> makeGrLeds()
{
    std::array<Led, numGrLeds> leds {};
    for (int i = 0; i < numGrLeds; ++i)
        leds[(size_t) i] = { 520.0f + 33.0f * (float) i, 52.0f, i < 3 ? red : (i < 6 ? amber : yellow) };
    return leds;
}

constexpr std::array<Led, numRatioLeds> makeRatioLeds()
{
    constexpr int colours[numRatioLeds] = { red, green, green, green, green, red, red, blue };
    std::array<Led, numRatioLeds> leds {};
    for (int i = 0; i < numRatioLeds; ++i)
        leds[(size_t) i] = { 545.0f + 62.0f * (float) i, 184.0f, colours[i] };
    return leds;
}
} // namespace detail

// The gain-reduction meter, from the highest threshold (left) to the lowest
// (right): the meter grows leftwards as the reduction rises.
inline constexpr std::array<Led, numGrLeds> grLeds = detail::makeGrLeds();

// Threshold in dB printed above each gain-reduction lamp, by lamp index.
inline constexpr std::array<float, numGrLeds> grDb { 26.0f, 23.0f, 20.0f, 17.0f, 14.0f, 12.0f, 10.0f, 9.0f,
                                                     8.0f,  7.0f,  6.0f,  5.0f,  4.0f,  3.0f,  2.0f,  1.0f };

// One lamp per ratio choice, 1:1 to Nuke.
inline constexpr std::array<Led, numRatioLeds> ratioLeds = detail::makeRatioLeds();

inline constexpr Led bypass { 757.0f, 112.0f, red };
inline constexpr Led redline { 1092.0f, 100.0f, red };
inline constexpr Led thd { 1092.0f, 127.0f, yellow };
inline constexpr Led detHP { 1303.0f, 58.0f, green };
inline constexpr Led detBand { 1303.0f, 92.0f, yellow };
inline constexpr Led detLink { 1303.0f, 126.0f, red };
inline constexpr Led audHP { 1458.0f, 58.0f, green };
inline constexpr Led audDist2 { 1458.0f, 92.0f, yellow };
inline constexpr Led audDist3 { 1458.0f, 126.0f, red };
inline constexpr Led britishLed { 420.0f, 160.0f, red };
inline constexpr Led imageLinkLed { 292.0f, 160.0f, red };       // top unit
inline constexpr Led imageLinkLedBottom { 292.0f, 200.0f, red }; // bottom unit, below its legend

inline constexpr juce::Point<float> inputKnob { 1648.0f, 141.0f };
inline constexpr juce::Point<float> attackKnob { 1892.0f, 141.0f };
inline constexpr juce::Point<float> releaseKnob { 2136.0f, 141.0f };
inline constexpr juce::Point<float> outputKnob { 2380.0f, 141.0f };
} // namespace Panel
