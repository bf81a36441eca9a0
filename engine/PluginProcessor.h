#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ChannelGang.h"
#include "engine/HostBypass.h"
#include "engine/UnitDsp.h"
#include "engine/UnitMeter.h"
#include "engine/UnitSettings.h"
#include "presets/PresetManager.h"
#include "readers/UntrustedXml.h"

#include <array>
#include <atomic>
#include <memory>

// The host makes, restores, saves and releases the plug-in and changes its
// program on threads of its own; the VST3 client holds the framework's
// message thread still for each of those calls, so the members here that the
// message thread touches (timers, listeners, the preset list, the parameter
// tree) are touched by one thread at a time. A save, restore or program
// change made without it held does nothing (messageThreadIsHeld).
class VornClampAudioProcessor : public juce::AudioProcessor
{
public:
    enum Ratio
    {
        ratio1to1 = 0,
        ratio2to1,
        ratio3to1,
        ratio4to1,
        ratio6to1,
        ratio10to1Opto,
        ratio20to1,
        ratioNuke
    };

    using UnitDsp = ::UnitDsp;

    static constexpr int numUnitParams = 10;
    static const char* const unitParams[numUnitParams];

    static juce::String pid (const char* name, int unit);
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    VornClampAudioProcessor();
    ~VornClampAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a state chunk as setStateInformation does; false, with nothing
        changed, when the chunk was refused whole. */
    bool restoreState (const void* data, int sizeInBytes);

    /** The largest chunk restoreState can accept: the framework's binary
        wrapper (header and closing zero) around the largest XML text read. */
    static constexpr size_t maxStateBytes = 9 + vorn::maxUntrustedXmlBytes;

    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return &stateExtensions; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState apvts;
    vorn::PresetManager presets;
    std::array<UnitMeter, 2> meters;
    std::unique_ptr<vorn::ChannelGang> gang;

    std::atomic<float>* stereoLinkRaw = nullptr;
    std::atomic<float>* linkRaw = nullptr;
    std::atomic<float>* imageLinkRaw = nullptr;
    std::atomic<float>* scExternalRaw = nullptr;

    struct SidechainView
    {
        const float* channels[2] { nullptr, nullptr };
        int numChannels = 0;
        int numSamples = 0;
    };

    bool scExternalOn = false;
    SidechainView scView;
    juce::int32 chunkStart = 0;
    std::atomic<float> scLevelDb { -120.0f };
    std::atomic<bool> scActive { false };
    juce::int64 samplesSinceScSignal = 1073741824;

    double processRate = 48000.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::int32 oversamplingFactor = 1;
    juce::int32 chunkSize = 0;
    std::array<UnitDsp, 2> units;
    float coef1Hz = 0.9995f;
    float coef10Hz = 0.999f;

    // The host's bypass: the input delayed by the latency, faded in and out.
    vorn::HostBypass hostBypass;

    //==============================================================================
    // The signal path (SignalPath.cpp): one pass of both units over one chunk,
    // in place, channel j by unit j (one or two channels).
    void processCore (juce::dsp::AudioBlock<float>& block);

private:
    // Tells the VST3 client how large a state can be and whether one was
    // restored, so that a host is told when its state was refused.
    struct StateExtensions final : juce::VST3ClientExtensions
    {
        explicit StateExtensions (VornClampAudioProcessor& p) : processor (p) {}
        size_t getMaximumStateSize() const override { return maxStateBytes; }
        std::optional<bool> restoreState (const void* data, int sizeInBytes) override { return processor.restoreState (data, sizeInBytes); }
        VornClampAudioProcessor& processor;
    };

    StateExtensions stateExtensions { *this };

    // True on the message thread, or where another thread holds it still: a
    // save, a restore and a program change touch nothing otherwise, and give
    // no state rather than a torn one.
    static bool messageThreadIsHeld();

    // One host block, processed or host-bypassed. The signal path runs in
    // both cases, so switching the bypass off finds its state warm.
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornClampAudioProcessor)
};
