#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace vorn
{

// One factory preset: its name, its category and the (parameter ID, plain
// value) pairs it sets. Parameters it does not name go to their defaults when
// it is loaded.
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};

// One row of the factory table: a single set of control values that both
// units receive.
struct FactoryRow
{
    const char* name;
    const char* category;
    float input, attack, release, output;
    int ratio, detector, audio;
    bool british, imageLink, link;
};

constexpr int numFactoryRows = 31;
extern const FactoryRow factoryRows[numFactoryRows];

// Turns the table, row by row, into the factory preset list.
std::vector<FactoryPreset> makeFactoryPresets();

} // namespace vorn
