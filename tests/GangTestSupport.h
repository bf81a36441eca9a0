#pragma once

#include "engine/ChannelGang.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn
{
// Steps the gang's clock by one tick without waiting for its timer.
struct ChannelGangTickAccess
{
    static void tick (ChannelGang& gang) { gang.timerCallback(); }
    static int suspendCount (const ChannelGang& gang) { return gang.suspendCount.load(); }
};
} // namespace vorn

// Counts what a host would see of the processor's parameter changes.
struct HostChangeRecorder : juce::AudioProcessorListener
{
    explicit HostChangeRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.add (index); }

    void clear() { changes.clear(); begins.clear(); ends.clear(); }

    juce::AudioProcessor& processor;
    juce::Array<int> changes, begins, ends;
};
