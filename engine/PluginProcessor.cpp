#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"

VornClampAudioProcessor::VornClampAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("VornClamp"), createLayout())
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
}

VornClampAudioProcessor::~VornClampAudioProcessor() = default;

const juce::String VornClampAudioProcessor::getName() const { return "Vornclamp"; }

void VornClampAudioProcessor::releaseResources() {}

double VornClampAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VornClampAudioProcessor::acceptsMidi() const { return false; }
bool VornClampAudioProcessor::producesMidi() const { return false; }
bool VornClampAudioProcessor::isMidiEffect() const { return false; }
bool VornClampAudioProcessor::hasEditor() const { return true; }

int VornClampAudioProcessor::getNumPrograms() { return 1; }
int VornClampAudioProcessor::getCurrentProgram() { return 0; }
void VornClampAudioProcessor::setCurrentProgram (int) {}
const juce::String VornClampAudioProcessor::getProgramName (int) { return {}; }
void VornClampAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* VornClampAudioProcessor::createEditor()
{
    return new VornClampAudioProcessorEditor (*this);
}

void VornClampAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VornClampAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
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
