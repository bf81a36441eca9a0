#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;
    for (auto& s : inputs) l.inputBuses.add (s);
    for (auto& s : outputs) l.outputBuses.add (s);
    return l;
}
} // namespace

TEST (ProcessorShell, NameFlagsAndEditor)
{
    VornClampAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vornclamp");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
}

TEST (ProcessorShell, ThreeBusesStereoAndEnabled)
{
    VornClampAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);

    struct Bus { bool input; int index; const char* name; };
    for (auto b : { Bus { true, 0, "Input" }, Bus { true, 1, "Sidechain" }, Bus { false, 0, "Output" } })
    {
        auto* bus = p.getBus (b.input, b.index);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), b.name);
        EXPECT_EQ (bus->getDefaultLayout(), Set::stereo()) << b.name;
        EXPECT_TRUE (bus->isEnabledByDefault()) << b.name;
        EXPECT_EQ (bus->getCurrentLayout(), Set::stereo()) << b.name;
    }
}

TEST (ProcessorShell, BusLayoutTest)
{
    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    const Case cases[] = {
        { "stereo, stereo side-chain", layout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        { "mono, side-chain disabled", layout ({ Set::mono(), Set::disabled() }, { Set::mono() }), true },
        { "stereo, mono side-chain", layout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "mono, stereo side-chain", layout ({ Set::mono(), Set::stereo() }, { Set::mono() }), true },
        { "main buses only", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono main buses only", layout ({ Set::mono() }, { Set::mono() }), true },
        { "mono in, stereo out", layout ({ Set::mono(), Set::stereo() }, { Set::stereo() }), false },
        { "stereo in, mono out", layout ({ Set::stereo(), Set::stereo() }, { Set::mono() }), false },
        { "stereo out, no input bus", layout ({}, { Set::stereo() }), false },
        { "no buses at all", layout ({}, {}), false },
        { "three-channel main", layout ({ Set::createLCR(), Set::stereo() }, { Set::createLCR() }), false },
        { "three-channel side-chain", layout ({ Set::stereo(), Set::createLCR() }, { Set::stereo() }), false },
        { "disabled main buses", layout ({ Set::disabled() }, { Set::disabled() }), false },
        { "two-channel set that is not stereo", layout ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), false },
        { "side-chain as a discrete pair", layout ({ Set::stereo(), Set::discreteChannels (2) }, { Set::stereo() }), false },
    };

    VornClampAudioProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorShell, RawValueHandlesFollowTheParameterTable)
{
    VornClampAudioProcessor p;
    for (int unit = 0; unit < 2; ++unit)
        for (int i = 0; i < VornClampAudioProcessor::numUnitParams; ++i)
            EXPECT_EQ (p.units[(size_t) unit].raw[i],
                       p.apvts.getRawParameterValue (VornClampAudioProcessor::pid (VornClampAudioProcessor::unitParams[i], unit)))
                << unit << " " << i;

    EXPECT_EQ (p.linkRaw, p.apvts.getRawParameterValue ("link"));
    EXPECT_EQ (p.imageLinkRaw, p.apvts.getRawParameterValue ("imageLink"));
    EXPECT_EQ (p.scExternalRaw, p.apvts.getRawParameterValue ("scExternal"));
    EXPECT_EQ (p.stereoLinkRaw, p.apvts.getRawParameterValue ("stereoLink"));
}

TEST (ProcessorShell, InitialMemberValues)
{
    VornClampAudioProcessor p;
    EXPECT_EQ (p.chunkSize, 0);
    EXPECT_EQ (p.oversamplingFactor, 1);
    EXPECT_EQ (p.processRate, 48000.0);
    EXPECT_EQ (p.samplesSinceScSignal, 1073741824);
    EXPECT_EQ (p.scLevelDb.load(), -120.0f);
    EXPECT_FALSE (p.scActive.load());
    EXPECT_EQ (p.coef1Hz, 0.9995f);
    EXPECT_EQ (p.coef10Hz, 0.999f);
    for (auto& m : p.meters)
    {
        EXPECT_EQ (m.grDb.load(), 0.0f);
        EXPECT_EQ (m.distortionPercent.load(), 0.0f);
        EXPECT_EQ (m.outDb.load(), -100.0f);
    }
    EXPECT_NE (p.gang, nullptr);
}
