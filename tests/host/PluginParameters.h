#pragma once

// The plug-in's own parameters as a host sees them, in layout order.

#include "Vst3Host.h"

#include <iterator>

namespace vornhost
{

struct ExpectedParameter
{
    const char* stringId;
    const char* title;
    double defaultNormalized;
    int32 stepCount;

    /** The largest plain value: knobs run 0..10, choices and switches 0..stepCount. */
    double plainMaximum() const { return stepCount == 0 ? 10.0 : (double) stepCount; }
};

// Knobs: continuous 0..10 with default 5. Choices: index / (count - 1).
// Switches: one step.
inline constexpr ExpectedParameter expectedParameters[] = {
    { "input_1", "Input L", 0.5, 0 },
    { "attack_1", "Attack L", 0.5, 0 },
    { "release_1", "Release L", 0.5, 0 },
    { "output_1", "Output L", 0.5, 0 },
    { "ratio_1", "Ratio L", 4.0 / 7.0, 7 },
    { "detector_1", "Detector L", 0.0, 3 },
    { "audio_1", "Audio L", 0.0, 5 },
    { "bypass_1", "Bypass L", 0.0, 1 },
    { "power_1", "Power L", 1.0, 1 },
    { "british_1", "British Mode L", 0.0, 1 },
    { "input_2", "Input R", 0.5, 0 },
    { "attack_2", "Attack R", 0.5, 0 },
    { "release_2", "Release R", 0.5, 0 },
    { "output_2", "Output R", 0.5, 0 },
    { "ratio_2", "Ratio R", 4.0 / 7.0, 7 },
    { "detector_2", "Detector R", 0.0, 3 },
    { "audio_2", "Audio R", 0.0, 5 },
    { "bypass_2", "Bypass R", 0.0, 1 },
    { "power_2", "Power R", 1.0, 1 },
    { "british_2", "British Mode R", 0.0, 1 },
    { "link", "Detector Link", 1.0, 1 },
    { "imageLink", "Stereo Image Link", 1.0, 1 },
    { "scExternal", "Side-Chain External", 0.0, 1 },
    { "stereoLink", "Stereo Link", 1.0, 1 },
};

inline constexpr int32 numPluginParameters = (int32) std::size (expectedParameters);

} // namespace vornhost
