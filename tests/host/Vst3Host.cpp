#include "Vst3Host.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <algorithm>
#include <cstring>

namespace vornhost
{

using Steinberg::IPtr;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::owned;

std::string toUtf8 (const Vst::TChar* text)
{
    if (text == nullptr)
        return {};

    // Every VST3 text field is a String128; never read past it.
    std::u16string wide;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        wide.push_back (static_cast<char16_t> (text[i]));

    return Steinberg::Vst::StringConvert::convert (wide);
}

std::string arrangementName (Vst::SpeakerArrangement arrangement)
{
    using namespace Vst::SpeakerArr;

    if (arrangement == kEmpty)
        return "empty";
    if (arrangement == kMono)
        return "mono";
    if (arrangement == kStereo)
        return "stereo";

    return std::to_string (getChannelCount (arrangement)) + " ch";
}

//==============================================================================
namespace
{
    /** The SDK's host context, also offering a run loop of the host's. */
    class HostApplicationWithRunLoop : public Vst::HostApplication
    {
    public:
        explicit HostApplicationWithRunLoop (Steinberg::Linux::IRunLoop* loop) : runLoop (loop) {}

        tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (runLoop != nullptr && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
            {
                runLoop->addRef();
                *obj = runLoop;
                return kResultOk;
            }

            return Vst::HostApplication::queryInterface (iid, obj);
        }

    private:
        Steinberg::Linux::IRunLoop* runLoop;
    };
}

std::shared_ptr<Vst3Module> Vst3Module::load (const std::string& bundlePath, std::string& error,
                                              Steinberg::Linux::IRunLoop* contextRunLoop)
{
    std::shared_ptr<Vst3Module> result (new Vst3Module());
    result->module = VST3::Hosting::Module::create (bundlePath, error);

    if (result->module == nullptr)
        return nullptr;

    result->hostApp = contextRunLoop != nullptr ? std::make_unique<HostApplicationWithRunLoop> (contextRunLoop)
                                                : std::make_unique<Vst::HostApplication>();
    result->factory().setHostContext (result->hostApp.get());
    result->classes = result->factory().classInfos();
    return result;
}

Vst3Module::~Vst3Module()
{
    // The plug-in's factory keeps the host context until the module exits and
    // may still call it on the way out; only then is it safe to free.
    classes.clear();
    module.reset();
    hostApp.reset();
}

const VST3::Hosting::ClassInfo* Vst3Module::findClass (const std::string& category) const
{
    for (auto& info : classes)
        if (info.category() == category)
            return &info;

    return nullptr;
}

//==============================================================================
tresult PLUGIN_API RecordingComponentHandler::queryInterface (const Steinberg::TUID iid, void** object)
{
    if (Steinberg::FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid)
        || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
    {
        addRef();
        *object = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit (Vst::ParamID id)
{
    const Edit edit { Edit::begin, id, 0.0 };
    return record (&edit, 0);
}

tresult PLUGIN_API RecordingComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    const Edit edit { Edit::perform, id, valueNormalized };
    return record (&edit, 0);
}

tresult PLUGIN_API RecordingComponentHandler::endEdit (Vst::ParamID id)
{
    const Edit edit { Edit::end, id, 0.0 };
    return record (&edit, 0);
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent (int32 flags)
{
    return record (nullptr, flags);
}

tresult RecordingComponentHandler::record (const Edit* edit, int32 restartFlags)
{
    std::shared_ptr<const Reaction> reactionNow;

    {
        std::lock_guard<std::mutex> guard (lock);

        if (edit != nullptr)
            editLog.push_back (*edit);
        else
            restartLog.push_back (restartFlags);

        reactionNow = reaction;
    }

    // Outside the lock: the reaction may wait for as long as it likes.
    if (reactionNow != nullptr && *reactionNow)
        (*reactionNow) (edit, restartFlags);

    return kResultOk;
}

void RecordingComponentHandler::setReaction (Reaction newReaction)
{
    auto shared = std::make_shared<const Reaction> (std::move (newReaction));
    std::lock_guard<std::mutex> guard (lock);
    reaction = std::move (shared);
}

std::vector<RecordingComponentHandler::Edit> RecordingComponentHandler::edits() const
{
    std::lock_guard<std::mutex> guard (lock);
    return editLog;
}

std::vector<int32> RecordingComponentHandler::restarts() const
{
    std::lock_guard<std::mutex> guard (lock);
    return restartLog;
}

void RecordingComponentHandler::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    editLog.clear();
    restartLog.clear();
}

//==============================================================================
ParamValueQueue::ParamValueQueue (int32 capacity)
    : points ((size_t) std::max (capacity, 1))
{
}

void ParamValueQueue::reset (Vst::ParamID id)
{
    paramId = id;
    numPoints = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= numPoints)
        return kResultFalse;

    sampleOffset = points[(size_t) index].offset;
    value = points[(size_t) index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points arrive in time order; a point at the same offset as the last replaces it.
    if (numPoints > 0 && points[(size_t) numPoints - 1].offset == sampleOffset)
    {
        points[(size_t) numPoints - 1].value = value;
        index = numPoints - 1;
        return kResultTrue;
    }

    if (numPoints >= (int32) points.size())
        return kResultFalse;

    points[(size_t) numPoints] = { sampleOffset, value };
    index = numPoints++;
    return kResultTrue;
}

//==============================================================================
ParameterChanges::ParameterChanges (int32 maxParameters)
{
    for (int32 i = 0; i < std::max (maxParameters, 1); ++i)
        queues.push_back (owned (new ParamValueQueue()));
}

bool ParameterChanges::set (Vst::ParamID id, Vst::ParamValue value, int32 sampleOffset)
{
    int32 queueIndex = 0;
    auto* queue = addParameterData (id, queueIndex);

    if (queue == nullptr)
        return false;

    int32 pointIndex = 0;
    return queue->addPoint (sampleOffset, value, pointIndex) == kResultTrue;
}

bool ParameterChanges::lastValue (Vst::ParamID id, Vst::ParamValue& value) const
{
    for (int32 i = 0; i < numUsed; ++i)
    {
        auto& queue = *queues[(size_t) i];

        if (queue.getParameterId() == id && queue.getPointCount() > 0)
        {
            int32 offset = 0;
            return queue.getPoint (queue.getPointCount() - 1, offset, value) == kResultTrue;
        }
    }

    return false;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= numUsed)
        return nullptr;

    return queues[(size_t) index].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (int32 i = 0; i < numUsed; ++i)
    {
        if (queues[(size_t) i]->getParameterId() == id)
        {
            index = i;
            return queues[(size_t) i].get();
        }
    }

    if (numUsed >= (int32) queues.size())
        return nullptr;

    queues[(size_t) numUsed]->reset (id);
    index = numUsed;
    return queues[(size_t) numUsed++].get();
}

//==============================================================================
namespace
{
    /** Stands between component and controller, as a workstation's connection
        proxy does, so neither side can reach the other's object directly. */
    class ConnectionProxy : public Steinberg::U::Implements<Steinberg::U::Directly<Vst::IConnectionPoint>>
    {
    public:
        explicit ConnectionProxy (IPtr<Vst::IConnectionPoint> sourceIn) : source (std::move (sourceIn)) {}

        tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override
        {
            if (other == nullptr || destination != nullptr)
                return Steinberg::kInvalidArgument;

            destination = other;
            const auto result = source->connect (this);

            if (result != kResultTrue)
                destination = nullptr;

            return result;
        }

        tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override
        {
            if (other == nullptr || other != destination.get())
                return Steinberg::kInvalidArgument;

            source->disconnect (this);
            destination = nullptr;
            return kResultTrue;
        }

        tresult PLUGIN_API notify (Vst::IMessage* message) override
        {
            return destination != nullptr ? destination->notify (message) : kResultFalse;
        }

        void disconnectFromDestination()
        {
            if (destination != nullptr)
                disconnect (destination);
        }

    private:
        IPtr<Vst::IConnectionPoint> source, destination;
    };
}

//==============================================================================
Vst3PluginHost::Vst3PluginHost (std::shared_ptr<Vst3Module> moduleIn)
    : module (std::move (moduleIn)),
      componentHandler (owned (new RecordingComponentHandler())),
      outChanges (owned (new ParameterChanges()))
{
}

Vst3PluginHost::~Vst3PluginHost()
{
    destroy();
}

bool Vst3PluginHost::create (std::string& error)
{
    destroy();

    if (module == nullptr)
    {
        error = "no module";
        return false;
    }

    auto* componentClass = module->findClass (kVstAudioEffectClass);

    if (componentClass == nullptr)
    {
        error = "the factory has no audio module class";
        return false;
    }

    component = module->factory().createInstance<Vst::IComponent> (componentClass->ID());

    if (component == nullptr)
    {
        error = "the component could not be created";
        return false;
    }

    if (component->initialize (&module->hostContext()) != kResultOk)
    {
        error = "the component did not initialise";
        destroy();
        return false;
    }

    componentInitialised = true;
    processor = Steinberg::U::cast<Vst::IAudioProcessor> (component);

    if (processor == nullptr)
    {
        error = "the component is no audio processor";
        destroy();
        return false;
    }

    // A single-component plug-in is its own controller; otherwise the
    // component names the controller class, created from the same factory.
    if ((controller = Steinberg::U::cast<Vst::IEditController> (component)) != nullptr)
    {
        controllerIsComponent = true;
    }
    else
    {
        Steinberg::TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultTrue)
        {
            error = "the component names no controller class";
            destroy();
            return false;
        }

        controller = module->factory().createInstance<Vst::IEditController> (VST3::UID::fromTUID (controllerId));

        if (controller == nullptr)
        {
            error = "the controller could not be created";
            destroy();
            return false;
        }

        if (controller->initialize (&module->hostContext()) != kResultOk)
        {
            error = "the controller did not initialise";
            destroy();
            return false;
        }

        controllerInitialised = true;

        if (! connect (error))
        {
            destroy();
            return false;
        }
    }

    if (! syncControllerFromComponent())
    {
        error = "the component state could not be handed to the controller";
        destroy();
        return false;
    }

    controller->setComponentHandler (componentHandler);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        auto& flags = direction == Vst::kInput ? inputActive : outputActive;
        flags.assign ((size_t) busCount (direction), false);

        for (int32 i = 0; i < busCount (direction); ++i)
            if (bus (direction, i).defaultActive)
                activateBus (direction, i, true);
    }

    return true;
}

bool Vst3PluginHost::connect (std::string& error)
{
    auto componentPoint = Steinberg::U::cast<Vst::IConnectionPoint> (component);
    auto controllerPoint = Steinberg::U::cast<Vst::IConnectionPoint> (controller);

    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        error = "component and controller offer no connection points";
        return false;
    }

    componentProxy = owned (new ConnectionProxy (componentPoint));
    controllerProxy = owned (new ConnectionProxy (controllerPoint));

    if (componentProxy->connect (controllerPoint) != kResultTrue
        || controllerProxy->connect (componentPoint) != kResultTrue)
    {
        error = "component and controller refused to connect";
        return false;
    }

    return true;
}

void Vst3PluginHost::destroy()
{
    if (processing)
        setProcessing (false);
    if (active)
        setActive (false);

    if (controller != nullptr)
        controller->setComponentHandler (nullptr);

    for (auto* proxy : { componentProxy.get(), controllerProxy.get() })
        if (proxy != nullptr)
            static_cast<ConnectionProxy*> (proxy)->disconnectFromDestination();

    componentProxy = nullptr;
    controllerProxy = nullptr;

    if (controller != nullptr && controllerInitialised)
        controller->terminate();
    if (component != nullptr && componentInitialised)
        component->terminate();

    controllerInitialised = componentInitialised = false;
    controllerIsComponent = false;
    inputActive.clear();
    outputActive.clear();
    inputBuffers.clear();
    outputBuffers.clear();
    inputBusData.clear();
    outputBusData.clear();
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
}

//==============================================================================
int32 Vst3PluginHost::busCount (Vst::BusDirection direction) const
{
    return component != nullptr ? component->getBusCount (Vst::kAudio, direction) : 0;
}

BusDescription Vst3PluginHost::bus (Vst::BusDirection direction, int32 index) const
{
    BusDescription result;
    Vst::BusInfo info {};

    if (component == nullptr || component->getBusInfo (Vst::kAudio, direction, index, info) != kResultTrue)
        return result;

    result.name = toUtf8 (info.name);
    result.busType = info.busType;
    result.channelCount = info.channelCount;
    result.defaultActive = (info.flags & Vst::BusInfo::kDefaultActive) != 0;
    result.arrangement = busArrangement (direction, index);
    return result;
}

std::vector<BusDescription> Vst3PluginHost::buses (Vst::BusDirection direction) const
{
    std::vector<BusDescription> result;

    for (int32 i = 0; i < busCount (direction); ++i)
        result.push_back (bus (direction, i));

    return result;
}

bool Vst3PluginHost::activateBus (Vst::BusDirection direction, int32 index, bool shouldBeActive)
{
    if (component == nullptr
        || component->activateBus (Vst::kAudio, direction, index, shouldBeActive) != kResultTrue)
        return false;

    auto& flags = direction == Vst::kInput ? inputActive : outputActive;

    if (index >= 0 && index < (int32) flags.size())
        flags[(size_t) index] = shouldBeActive;

    return true;
}

bool Vst3PluginHost::isBusActive (Vst::BusDirection direction, int32 index) const
{
    auto& flags = direction == Vst::kInput ? inputActive : outputActive;
    return index >= 0 && index < (int32) flags.size() && flags[(size_t) index];
}

tresult Vst3PluginHost::setBusArrangements (std::vector<Vst::SpeakerArrangement> inputs,
                                            std::vector<Vst::SpeakerArrangement> outputs)
{
    if (processor == nullptr)
        return kResultFalse;

    return processor->setBusArrangements (inputs.data(), (int32) inputs.size(),
                                          outputs.data(), (int32) outputs.size());
}

Vst::SpeakerArrangement Vst3PluginHost::busArrangement (Vst::BusDirection direction, int32 index) const
{
    Vst::SpeakerArrangement arrangement = Vst::SpeakerArr::kEmpty;

    if (processor == nullptr || processor->getBusArrangement (direction, index, arrangement) != kResultTrue)
        return Vst::SpeakerArr::kEmpty;

    return arrangement;
}

//==============================================================================
int32 Vst3PluginHost::parameterCount() const
{
    return controller != nullptr ? controller->getParameterCount() : 0;
}

ParameterDescription Vst3PluginHost::parameter (int32 index) const
{
    ParameterDescription result;
    result.id = Vst::kNoParamId;
    Vst::ParameterInfo info {};

    if (controller == nullptr || controller->getParameterInfo (index, info) != kResultTrue)
        return result;

    result.id = info.id;
    result.title = toUtf8 (info.title);
    result.shortTitle = toUtf8 (info.shortTitle);
    result.units = toUtf8 (info.units);
    result.defaultNormalized = info.defaultNormalizedValue;
    result.stepCount = info.stepCount;
    result.flags = info.flags;
    result.unitId = info.unitId;
    return result;
}

std::vector<ParameterDescription> Vst3PluginHost::parameters() const
{
    std::vector<ParameterDescription> result;

    for (int32 i = 0; i < parameterCount(); ++i)
        result.push_back (parameter (i));

    return result;
}

ParameterDescription Vst3PluginHost::findParameterWithFlag (int32 flag) const
{
    for (auto& p : parameters())
        if ((p.flags & flag) != 0)
            return p;

    ParameterDescription none;
    none.id = Vst::kNoParamId;
    return none;
}

std::string Vst3PluginHost::valueString (Vst::ParamID id, Vst::ParamValue normalized) const
{
    Vst::String128 text {};

    if (controller == nullptr || controller->getParamStringByValue (id, normalized, text) != kResultTrue)
        return {};

    return toUtf8 (text);
}

bool Vst3PluginHost::valueFromString (Vst::ParamID id, const std::string& text, Vst::ParamValue& normalized) const
{
    if (controller == nullptr)
        return false;

    auto wide = Steinberg::Vst::StringConvert::convert (text);
    return controller->getParamValueByString (id, const_cast<Vst::TChar*> (wide.c_str()), normalized) == kResultTrue;
}

Vst::ParamValue Vst3PluginHost::normalizedFromPlain (Vst::ParamID id, Vst::ParamValue plain) const
{
    return controller != nullptr ? controller->plainParamToNormalized (id, plain) : 0.0;
}

Vst::ParamValue Vst3PluginHost::plainFromNormalized (Vst::ParamID id, Vst::ParamValue normalized) const
{
    return controller != nullptr ? controller->normalizedParamToPlain (id, normalized) : 0.0;
}

Vst::ParamValue Vst3PluginHost::controllerValue (Vst::ParamID id) const
{
    return controller != nullptr ? controller->getParamNormalized (id) : 0.0;
}

bool Vst3PluginHost::setControllerValue (Vst::ParamID id, Vst::ParamValue normalized)
{
    return controller != nullptr && controller->setParamNormalized (id, normalized) == kResultTrue;
}

//==============================================================================
namespace
{
    std::vector<char> readAll (Steinberg::MemoryStream& stream)
    {
        const auto* data = stream.getData();
        return data != nullptr ? std::vector<char> (data, data + stream.getSize()) : std::vector<char>();
    }
}

std::vector<char> Vst3PluginHost::componentState() const
{
    if (component == nullptr)
        return {};

    auto stream = owned (new Steinberg::MemoryStream());

    if (component->getState (stream) != kResultTrue)
        return {};

    return readAll (*stream);
}

bool Vst3PluginHost::setComponentState (const std::vector<char>& chunk)
{
    if (component == nullptr)
        return false;

    auto stream = owned (new Steinberg::MemoryStream());
    int32 written = 0;

    if (! chunk.empty())
        stream->write (const_cast<char*> (chunk.data()), (int32) chunk.size(), &written);

    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return component->setState (stream) == kResultTrue;
}

std::vector<char> Vst3PluginHost::controllerState() const
{
    if (controller == nullptr)
        return {};

    auto stream = owned (new Steinberg::MemoryStream());

    if (controller->getState (stream) != kResultTrue)
        return {};

    return readAll (*stream);
}

bool Vst3PluginHost::syncControllerFromComponent()
{
    if (component == nullptr || controller == nullptr)
        return false;

    if (controllerIsComponent)
        return true;

    auto stream = owned (new Steinberg::MemoryStream());

    if (component->getState (stream) != kResultTrue)
        return false;

    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return controller->setComponentState (stream) == kResultTrue;
}

//==============================================================================
std::vector<std::string> Vst3PluginHost::programNames() const
{
    std::vector<std::string> names;
    auto units = controllerAs<Vst::IUnitInfo>();
    Vst::ProgramListInfo list {};

    if (units == nullptr || units->getProgramListCount() < 1 || units->getProgramListInfo (0, list) != kResultTrue)
        return names;

    for (int32 i = 0; i < list.programCount; ++i)
    {
        Vst::String128 name {};
        names.push_back (units->getProgramName (list.id, i, name) == kResultTrue ? toUtf8 (name) : std::string());
    }

    return names;
}

//==============================================================================
bool Vst3PluginHost::setupProcessing (double sampleRate, int32 maxBlockSize, int32 processMode)
{
    if (processor == nullptr || active)
        return false;

    Vst::ProcessSetup proposed {};
    proposed.processMode = processMode;
    proposed.symbolicSampleSize = Vst::kSample32;
    proposed.maxSamplesPerBlock = maxBlockSize;
    proposed.sampleRate = sampleRate;

    if (processor->canProcessSampleSize (Vst::kSample32) != kResultTrue)
        return false;

    // A refused set-up leaves the host with the one it had, as a workstation
    // keeps its settings when a plug-in turns new ones down.
    if (processor->setupProcessing (proposed) != kResultTrue)
        return false;

    setup = proposed;
    return true;
}

bool Vst3PluginHost::setActive (bool shouldBeActive)
{
    if (component == nullptr || shouldBeActive == active)
        return component != nullptr;

    if (shouldBeActive)
        allocateBuffers();

    if (component->setActive (shouldBeActive) != kResultTrue)
        return false;

    active = shouldBeActive;
    context = {};
    context.sampleRate = setup.sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
    return true;
}

bool Vst3PluginHost::setProcessing (bool shouldProcess)
{
    if (processor == nullptr)
        return false;

    // Some plug-ins answer kNotImplemented; that is not a failure.
    const auto result = processor->setProcessing (shouldProcess);

    if (result != kResultTrue && result != Steinberg::kNotImplemented)
        return false;

    processing = shouldProcess;
    return true;
}

bool Vst3PluginHost::startProcessing (double sampleRate, int32 maxBlockSize)
{
    return setupProcessing (sampleRate, maxBlockSize) && setActive (true) && setProcessing (true);
}

void Vst3PluginHost::stopProcessing()
{
    if (processing)
        setProcessing (false);

    setActive (false);
}

void Vst3PluginHost::allocateBuffers()
{
    const auto blockSize = (size_t) std::max (setup.maxSamplesPerBlock, 1);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        const bool isInput = direction == Vst::kInput;
        auto& buffers = isInput ? inputBuffers : outputBuffers;
        auto& busData = isInput ? inputBusData : outputBusData;
        const auto numBuses = busCount (direction);

        buffers.assign ((size_t) numBuses, {});
        busData.assign ((size_t) numBuses, {});

        for (int32 b = 0; b < numBuses; ++b)
        {
            const auto channels = isBusActive (direction, b)
                                      ? Vst::SpeakerArr::getChannelCount (busArrangement (direction, b))
                                      : 0;
            auto& bufferSet = buffers[(size_t) b];
            bufferSet.storage.assign ((size_t) channels, std::vector<float> (blockSize, 0.0f));

            for (auto& ch : bufferSet.storage)
                bufferSet.pointers.push_back (ch.data());

            auto& data = busData[(size_t) b];
            data.numChannels = channels;
            data.silenceFlags = 0;
            data.channelBuffers32 = channels > 0 ? bufferSet.pointers.data() : nullptr;
        }
    }
}

int32 Vst3PluginHost::channelCount (Vst::BusDirection direction, int32 busIndex) const
{
    auto& buffers = direction == Vst::kInput ? inputBuffers : outputBuffers;
    return busIndex >= 0 && busIndex < (int32) buffers.size() ? (int32) buffers[(size_t) busIndex].storage.size() : 0;
}

float* Vst3PluginHost::channel (Vst::BusDirection direction, int32 busIndex, int32 channelIndex)
{
    if (channelIndex < 0 || channelIndex >= channelCount (direction, busIndex))
        return nullptr;

    auto& buffers = direction == Vst::kInput ? inputBuffers : outputBuffers;
    return buffers[(size_t) busIndex].storage[(size_t) channelIndex].data();
}

tresult Vst3PluginHost::process (int32 numSamples, Vst::IParameterChanges* inputChanges)
{
    if (processor == nullptr || ! active || numSamples < 0 || numSamples > setup.maxSamplesPerBlock)
        return kResultFalse;

    auto data = blockData (numSamples, inputChanges);
    return processRaw (data);
}

Vst::ProcessData Vst3PluginHost::blockData (int32 numSamples, Vst::IParameterChanges* inputChanges)
{
    outChanges->clear();

    for (auto& data : outputBusData)
        data.silenceFlags = 0;

    Vst::ProcessData data;
    data.processMode = setup.processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = (int32) inputBusData.size();
    data.numOutputs = (int32) outputBusData.size();
    data.inputs = inputBusData.empty() ? nullptr : inputBusData.data();
    data.outputs = outputBusData.empty() ? nullptr : outputBusData.data();
    data.inputParameterChanges = inputChanges;
    data.outputParameterChanges = outChanges;
    data.processContext = &context;
    return data;
}

tresult Vst3PluginHost::processRaw (Vst::ProcessData& data)
{
    if (processor == nullptr)
        return kResultFalse;

    const auto result = processor->process (data);
    if (data.numSamples > 0)
        context.projectTimeSamples += data.numSamples;
    return result;
}

//==============================================================================
IPtr<Steinberg::IPlugView> Vst3PluginHost::createView()
{
    if (controller == nullptr)
        return nullptr;

    return owned (controller->createView (Vst::ViewType::kEditor));
}

} // namespace vornhost
