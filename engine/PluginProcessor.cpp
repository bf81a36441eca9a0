#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>

VornClampAudioProcessor::VornClampAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("VornClamp"), createLayout()),
      presets (apvts, vorn::makeFactoryPresets(), "Vornclamp", ".vclamp",
               { "power_1", "power_2", "scExternal", "stereoLink", "imageLink" })
{
    for (int unit = 0; unit < 2; ++unit)
        for (int i = 0; i < numUnitParams; ++i)
            units[(size_t) unit].raw[i] = apvts.getRawParameterValue (pid (unitParams[i], unit));

    linkRaw = apvts.getRawParameterValue ("link");
    imageLinkRaw = apvts.getRawParameterValue ("imageLink");
    scExternalRaw = apvts.getRawParameterValue ("scExternal");
    stereoLinkRaw = apvts.getRawParameterValue ("stereoLink");

    std::vector<vorn::ChannelGang::ParamPair> pairs;
    for (auto* name : unitParams)
        pairs.emplace_back (apvts.getParameter (pid (name, 0)), apvts.getParameter (pid (name, 1)));

    gang = std::make_unique<vorn::ChannelGang> ([this] { return stereoLinkRaw->load() > 0.5f; }, std::move (pairs));
    gang->addMirror (apvts.getParameter ("stereoLink"), apvts.getParameter ("imageLink"));

    // A preset load holds the gang off, so the loaded values of the two units
    // are never copied across; stereo link then follows the image link.
    presets.onBeforeLoad = [this] { gang->suspend(); };
    presets.onAfterLoad = [this]
    {
        if (auto* stereoLink = apvts.getParameter ("stereoLink"))
        {
            const float target = imageLinkRaw->load() > 0.5f ? 1.0f : 0.0f;
            if (std::abs (stereoLink->getValue() - target) > 0.5f)
            {
                stereoLink->setValue (target);
                stereoLink->sendValueChangedMessageToListeners (target);
            }
        }
        gang->resume();
    };
}

VornClampAudioProcessor::~VornClampAudioProcessor() = default;

const juce::String VornClampAudioProcessor::getName() const { return "Vornclamp"; }

void VornClampAudioProcessor::releaseResources() {}

double VornClampAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VornClampAudioProcessor::acceptsMidi() const { return false; }
bool VornClampAudioProcessor::producesMidi() const { return false; }
bool VornClampAudioProcessor::isMidiEffect() const { return false; }
bool VornClampAudioProcessor::hasEditor() const { return true; }

// The host's program list is the factory preset list; a user preset reports
// program 0.
int VornClampAudioProcessor::getNumPrograms() { return (int) presets.factory.size(); }

bool VornClampAudioProcessor::messageThreadIsHeld()
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

int VornClampAudioProcessor::getCurrentProgram()
{
    if (! juce::isPositiveAndBelow (presets.currentIndex, (int) presets.entries.size()))
        return 0;

    const auto& current = presets.entries[(size_t) presets.currentIndex];
    return current.isFactory ? current.factoryIndex : 0;
}

void VornClampAudioProcessor::setCurrentProgram (int index)
{
    if (messageThreadIsHeld() && juce::isPositiveAndBelow (index, getNumPrograms()))
        presets.load (index);
}

const juce::String VornClampAudioProcessor::getProgramName (int index)
{
    if (presets.factory.empty())
        return {};

    return presets.factory[(size_t) juce::jlimit (0, getNumPrograms() - 1, index)].name;
}

void VornClampAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* VornClampAudioProcessor::createEditor()
{
    return new VornClampAudioProcessorEditor (*this);
}

bool VornClampAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                        : layouts.outputBuses.getReference (0);
    if (mainOut != mono && mainOut != stereo)
        return false;

    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                      : layouts.inputBuses.getReference (0);
    if (mainIn != mainOut)
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornClampAudioProcessor();
}
