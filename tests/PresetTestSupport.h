#pragma once

#include "GangTestSupport.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace presettest
{
// The configuration folder this test process uses instead of the user's own
// (XDG_CONFIG_HOME is pointed at it before any test runs).
juce::File configHome();

// <configHome>/Vornwell/Vornclamp/Presets.
juce::File presetFolder();

// Every file below configHome, recursively, as paths relative to it.
juce::StringArray filesUnderConfigHome();

// Starts each test with an empty preset folder (removed entirely).
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static void writeFile (const juce::String& fileName, const juce::String& text);
};

juce::RangedAudioParameter& param (VornClampAudioProcessor& p, const juce::String& id);
float plain (VornClampAudioProcessor& p, const juce::String& id);
void setPlain (VornClampAudioProcessor& p, const juce::String& id, float plainValue);

// All 24 normalised values by ID.
std::map<juce::String, float> allValues (VornClampAudioProcessor& p);

// Counts change gestures and value changes of every parameter.
class ParamRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParamRecorder (VornClampAudioProcessor& p);
    ~ParamRecorder() override;

    std::map<juce::String, int> gestureStarts, gestureEnds, valueChanges;
    int totalGestures() const;
    int totalValueChanges() const;

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int index, bool starting) override;

    VornClampAudioProcessor& processor;
};

juce::String presetDocument (const juce::String& rootTag, const juce::String& children);

// The index of the user entry listed under name, or -1.
int indexOfUser (const vorn::PresetManager& m, const juce::String& name);
} // namespace presettest
