/*
 * Holds the factory preset table and expands each row into a FactoryPreset whose values name
 * parameter IDs for both units. presetFromRow builds the per-unit IDs through
 * VornClampAudioProcessor::pid for unit 0 and then unit 1, then appends the two global switches.
 * makeFactoryPresets keeps table order, so a preset's list index equals its row index. A row whose
 * category is "Init" yields an empty value list, so loading it returns every parameter to its
 * default.
 */
#include "presets/FactoryPresets.h"

#include "engine/PluginProcessor.h"

namespace vorn
{

// clang-format off
const FactoryRow factoryRows[numFactoryRows] = {
    //  name                     category       input attack release output ratio det audio brit  image  link
    { "Init",                  "Init",          5.0f, 5.0f, 5.0f, 5.0f,  4, 0, 0, false, false, true },
    { "Drum Room Nuke",        "Drums",         7.0f, 1.5f, 1.0f, 3.2f,  7, 1, 4, false, false, true },
    { "Kick Punch",            "Drums",         6.0f, 5.5f, 3.0f, 4.5f,  3, 0, 2, false, false, true },
    { "Snare Crack",           "Drums",         6.0f, 6.5f, 2.5f, 4.5f,  4, 1, 0, false, false, true },
    { "Snare Fat",             "Drums",         6.5f, 3.0f, 2.0f, 4.0f,  5, 1, 4, false, false, true },
    { "Overheads Glue",        "Drums",         5.5f, 7.0f, 5.0f, 4.8f,  1, 1, 0, false, false, true },
    { "Toms Sustain",          "Drums",         6.5f, 4.0f, 4.0f, 4.2f,  4, 1, 2, false, false, true },
    { "Drum Bus British",      "Drums",         6.0f, 5.0f, 3.0f, 4.5f,  3, 1, 0, true,  false, true },
    { "Parallel Crush",        "Drums",         7.5f, 1.0f, 1.0f, 3.0f,  6, 1, 4, false, false, true },
    { "Lead Vocal Classic",    "Vocals",        6.0f, 4.0f, 6.0f, 4.6f,  2, 1, 2, false, false, true },
    { "Vocal Aggressive",      "Vocals",        6.8f, 3.0f, 4.0f, 4.0f,  4, 2, 4, false, false, true },
    { "Vocal Opto Smooth",     "Vocals",        6.0f, 5.0f, 5.0f, 4.6f,  5, 1, 0, false, false, true },
    { "Rap Vocal Upfront",     "Vocals",        6.5f, 4.0f, 3.0f, 4.4f,  4, 1, 2, false, false, true },
    { "Backing Vocals Tame",   "Vocals",        5.8f, 6.0f, 6.0f, 4.7f,  3, 1, 1, false, false, true },
    { "Bass Glue",             "Bass",          6.0f, 5.0f, 7.0f, 4.5f,  3, 0, 2, false, false, true },
    { "Bass Grit",             "Bass",          6.5f, 4.0f, 5.0f, 4.0f,  4, 0, 4, false, false, true },
    { "Bass Opto Smooth",      "Bass",          6.0f, 5.0f, 5.0f, 4.6f,  5, 0, 0, false, false, true },
    { "Electric Guitar Bite",  "Instruments",   6.0f, 6.0f, 4.0f, 4.6f,  3, 2, 2, false, false, true },
    { "Acoustic Even",         "Instruments",   5.5f, 6.0f, 6.0f, 4.8f,  1, 1, 1, false, false, true },
    { "Piano Level",           "Instruments",   5.5f, 6.0f, 7.0f, 4.8f,  1, 1, 0, false, false, true },
    { "Synth Squash",          "Instruments",   6.8f, 3.0f, 3.0f, 4.0f,  5, 0, 2, false, false, true },
    { "Mix Bus Gentle",        "Mix Bus",       5.0f, 7.0f, 6.0f, 5.0f,  1, 1, 0, false, true,  true },
    { "Mix Bus Warmth",        "Mix Bus",       5.2f, 6.0f, 6.0f, 4.9f,  0, 1, 3, false, true,  true },
    { "Drum Bus Glue",         "Mix Bus",       5.6f, 6.0f, 5.0f, 4.7f,  2, 1, 1, false, true,  true },
    { "Master Brickwall",      "Mix Bus",       5.4f, 8.0f, 6.0f, 4.8f,  6, 1, 1, false, true,  true },
    { "Warmth Only (1:1)",     "Character",     6.0f, 5.0f, 5.0f, 4.5f,  0, 0, 2, false, false, true },
    { "Tape Saturation",       "Character",     6.5f, 5.0f, 5.0f, 4.0f,  0, 0, 4, false, false, true },
    { "Nuke Smash",            "Character",     7.5f, 1.0f, 1.0f, 3.0f,  7, 0, 4, false, false, true },
    { "British Room Pump",     "Character",     7.0f, 3.0f, 2.0f, 3.8f,  4, 1, 2, true,  false, true },
    { "Sibilance Tamer",       "Character",     5.8f, 2.0f, 3.0f, 4.9f,  3, 2, 0, false, false, true },
    { "Pumping Bus",           "Character",     6.5f, 2.0f, 1.5f, 4.2f,  4, 1, 0, false, true,  true },
};
// clang-format on

namespace
{
float onOff (bool b) { return b ? 1.0f : 0.0f; }

FactoryPreset presetFromRow (const FactoryRow& row)
{
    const juce::String category (row.category);

    // The Init row's own numbers are ignored; the preset carries no values at all.
    if (category == "Init")
        return { "Init", "Init", {} };

    FactoryPreset preset { row.name, category, {} };
    // 18 is eight entries per unit for two units, plus the two global switches.
    preset.values.reserve (18);

    for (int unit = 0; unit < 2; ++unit)
    {
        // The lambda is rebuilt each pass, so pid receives the current unit index and the same
        // control name yields a separate ID for each unit.
        auto add = [&] (const char* name, float value)
        { preset.values.emplace_back (VornClampAudioProcessor::pid (name, unit), value); };

        add ("input", row.input);
        add ("attack", row.attack);
        add ("release", row.release);
        add ("output", row.output);
        add ("ratio", (float) row.ratio);
        add ("detector", (float) row.detector);
        add ("audio", (float) row.audio);
        // No bypass or power entry is written, so loading a factory preset returns both to their
        // defaults.
        add ("british", onOff (row.british));
    }

    // The two global switches use fixed IDs with no unit index and are added once, after both
    // units.
    preset.values.emplace_back ("imageLink", onOff (row.imageLink));
    preset.values.emplace_back ("link", onOff (row.link));
    return preset;
}
} // namespace

// The result follows table order, so index 0 is always the Init preset.
std::vector<FactoryPreset> makeFactoryPresets()
{
    std::vector<FactoryPreset> list;
    list.reserve ((size_t) numFactoryRows);

    for (const auto& row : factoryRows)
        list.push_back (presetFromRow (row));

    return list;
}

} // namespace vorn
