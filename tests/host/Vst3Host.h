#pragma once

// A small VST3 host built on the SDK's hosting helpers. It loads a bundle from
// disk the way a workstation does (dlopen, ModuleEntry, GetPluginFactory),
// creates the audio component and its edit controller, connects them through
// proxy connection points, and drives them only through the binary interface.

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vornhost
{

using Steinberg::int32;
using Steinberg::tresult;
namespace Vst = Steinberg::Vst;

/** UTF-8 text of a VST3 UTF-16 string. */
std::string toUtf8 (const Vst::TChar* text);

/** The text of a speaker arrangement, e.g. "stereo", "mono", "empty", "3 ch". */
std::string arrangementName (Vst::SpeakerArrangement arrangement);

//==============================================================================
/** One loaded module: the shared object and its factory. Loading the same
    module more than once per process is avoided by sharing this object. */
class Vst3Module
{
public:
    /** Loads the bundle at bundlePath; returns null and fills error on failure.
        With a run loop, the host context offers it to the plug-in (Linux),
        as a host does that serves the plug-in's messages on its UI thread. */
    static std::shared_ptr<Vst3Module> load (const std::string& bundlePath, std::string& error,
                                             Steinberg::Linux::IRunLoop* contextRunLoop = nullptr);

    /** Unloads the module, then frees the host context it was given. */
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    const VST3::Hosting::PluginFactory& factory() const { return module->getFactory(); }
    VST3::Hosting::FactoryInfo factoryInfo() const { return factory().info(); }
    std::vector<VST3::Hosting::ClassInfo> classInfos() const { return factory().classInfos(); }

    /** The first class of the given category (e.g. kVstAudioEffectClass), or null. */
    const VST3::Hosting::ClassInfo* findClass (const std::string& category) const;

    /** The context every object of this module is created with. */
    Vst::HostApplication& hostContext() const { return *hostApp; }

private:
    Vst3Module() = default;

    // The SDK's HostApplication counts no references (addRef and release do
    // nothing), so it is owned here and deleted by hand, after the module.
    std::unique_ptr<Vst::HostApplication> hostApp;
    VST3::Hosting::Module::Ptr module;
    std::vector<VST3::Hosting::ClassInfo> classes;
};

//==============================================================================
/** Records what the controller tells the host, as a workstation's automation
    system would see it. Calls may arrive on any thread; each is recorded
    before the handler's reaction, if any, runs. Its last reference may go on
    any thread too (the SDK's reference counting helper reads the count again
    after its decrement, so it counts its own). */
class RecordingComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return (Steinberg::uint32) remaining;
    }

    struct Edit
    {
        enum Kind { begin, perform, end } kind;
        Vst::ParamID id;
        Vst::ParamValue value; // performEdit only
    };

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;

    std::vector<Edit> edits() const;
    std::vector<int32> restarts() const;
    void clear();

    /** What the handler does on each call once it is recorded, on the thread
        the call came on, as a host's own handler may: return at once, sleep,
        wait for a lock of the host's, call back into the controller. The
        edit is null for restartComponent, which passes its flags. */
    using Reaction = std::function<void (const Edit* edit, int32 restartFlags)>;
    void setReaction (Reaction newReaction);

private:
    tresult record (const Edit* edit, int32 restartFlags);

    mutable std::mutex lock;
    std::vector<Edit> editLog;
    std::vector<int32> restartLog;
    std::shared_ptr<const Reaction> reaction;
    std::atomic<int32> references { 1 };
};

//==============================================================================
/** A queue of value points for one parameter, with fixed capacity so that it
    can be filled for a block without allocating. */
class ParamValueQueue : public Steinberg::U::Implements<Steinberg::U::Directly<Vst::IParamValueQueue>>
{
public:
    explicit ParamValueQueue (int32 capacity = 64);

    void reset (Vst::ParamID id);

    Vst::ParamID PLUGIN_API getParameterId() override { return paramId; }
    int32 PLUGIN_API getPointCount() override { return numPoints; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;

private:
    struct Point { int32 offset; Vst::ParamValue value; };
    Vst::ParamID paramId = Vst::kNoParamId;
    std::vector<Point> points;
    int32 numPoints = 0;
};

/** The parameter changes of one block, input or output. Holds up to a fixed
    number of queues; the host clears it between blocks. */
class ParameterChanges : public Steinberg::U::Implements<Steinberg::U::Directly<Vst::IParameterChanges>>
{
public:
    explicit ParameterChanges (int32 maxParameters = 64);

    /** Adds one point for id (a queue is created on first use). */
    bool set (Vst::ParamID id, Vst::ParamValue value, int32 sampleOffset = 0);
    void clear() { numUsed = 0; }

    /** The last value given for id in this block, if any. */
    bool lastValue (Vst::ParamID id, Vst::ParamValue& value) const;

    int32 PLUGIN_API getParameterCount() override { return numUsed; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

private:
    std::vector<Steinberg::IPtr<ParamValueQueue>> queues;
    int32 numUsed = 0;
};

//==============================================================================
/** One bus as the component describes it. */
struct BusDescription
{
    std::string name;
    Vst::BusType busType = Vst::kMain;
    int32 channelCount = 0;
    Vst::SpeakerArrangement arrangement = 0; // as getBusArrangement reports it
    bool defaultActive = false;
};

/** One parameter as the controller describes it. */
struct ParameterDescription
{
    Vst::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    Vst::ParamValue defaultNormalized = 0;
    int32 stepCount = 0;
    int32 flags = 0;
    Vst::UnitID unitId = 0;
};

//==============================================================================
/** One plug-in instance: component, processor and controller, wired up as a
    host wires them. Every call goes through the VST3 interfaces. */
class Vst3PluginHost
{
public:
    explicit Vst3PluginHost (std::shared_ptr<Vst3Module> module);
    ~Vst3PluginHost();

    Vst3PluginHost (const Vst3PluginHost&) = delete;
    Vst3PluginHost& operator= (const Vst3PluginHost&) = delete;

    /** Creates and initialises component and controller, connects them,
        hands the component's state to the controller and installs the
        component handler. Also activates the buses flagged default-active.
        An instance created before is destroyed first. */
    bool create (std::string& error);
    bool isCreated() const { return component != nullptr && controller != nullptr; }

    /** Deactivates, disconnects and terminates; safe to call twice. */
    void destroy();

    Vst::IComponent* getComponent() const { return component.get(); }
    Vst::IAudioProcessor* getProcessor() const { return processor.get(); }
    Vst::IEditController* getController() const { return controller.get(); }
    RecordingComponentHandler& handler() const { return *componentHandler; }

    /** Any further interface of the component or the controller (units,
        program lists, MIDI mapping, ...), or null. */
    template <typename Interface>
    Steinberg::IPtr<Interface> componentAs() const { return Steinberg::U::cast<Interface> (component); }
    template <typename Interface>
    Steinberg::IPtr<Interface> controllerAs() const { return Steinberg::U::cast<Interface> (controller); }

    //==============================================================================
    // Buses
    int32 busCount (Vst::BusDirection direction) const;
    BusDescription bus (Vst::BusDirection direction, int32 index) const;
    std::vector<BusDescription> buses (Vst::BusDirection direction) const;
    bool activateBus (Vst::BusDirection direction, int32 index, bool active);
    bool isBusActive (Vst::BusDirection direction, int32 index) const;

    /** Calls setBusArrangements; returns its result unchanged. */
    tresult setBusArrangements (std::vector<Vst::SpeakerArrangement> inputs,
                                std::vector<Vst::SpeakerArrangement> outputs);
    Vst::SpeakerArrangement busArrangement (Vst::BusDirection direction, int32 index) const;

    //==============================================================================
    // Parameters
    int32 parameterCount() const;
    ParameterDescription parameter (int32 index) const;
    std::vector<ParameterDescription> parameters() const;
    /** The first parameter whose flags contain flag; its id is kNoParamId when there is none. */
    ParameterDescription findParameterWithFlag (int32 flag) const;
    std::string valueString (Vst::ParamID id, Vst::ParamValue normalized) const;
    bool valueFromString (Vst::ParamID id, const std::string& text, Vst::ParamValue& normalized) const;
    Vst::ParamValue normalizedFromPlain (Vst::ParamID id, Vst::ParamValue plain) const;
    Vst::ParamValue plainFromNormalized (Vst::ParamID id, Vst::ParamValue normalized) const;
    Vst::ParamValue controllerValue (Vst::ParamID id) const;
    bool setControllerValue (Vst::ParamID id, Vst::ParamValue normalized);

    //==============================================================================
    // State
    /** The component's state chunk, or empty on failure. */
    std::vector<char> componentState() const;
    bool setComponentState (const std::vector<char>& chunk);
    std::vector<char> controllerState() const;
    /** Hands the component's current state to the controller, as a host does after loading. */
    bool syncControllerFromComponent();

    //==============================================================================
    // Programs
    /** The names in the controller's first program list (IUnitInfo), empty if it has none. */
    std::vector<std::string> programNames() const;

    //==============================================================================
    // Processing (32-bit float)
    bool setupProcessing (double sampleRate, int32 maxBlockSize, int32 processMode = Vst::kRealtime);
    bool setActive (bool active);
    bool setProcessing (bool processing);
    /** setupProcessing, setActive (true), setProcessing (true). */
    bool startProcessing (double sampleRate, int32 maxBlockSize);
    /** setProcessing (false), setActive (false). */
    void stopProcessing();
    bool isActive() const { return active; }

    /** Channel buffers of each bus, sized at setActive (true) from the current
        arrangements and the maximum block size. Inactive buses have none. */
    int32 channelCount (Vst::BusDirection direction, int32 bus) const;
    float* channel (Vst::BusDirection direction, int32 bus, int32 channel);

    /** Processes numSamples from the input buffers into the output buffers,
        with optional parameter changes for this block. The output changes the
        plug-in reports are kept in outputChanges(). */
    tresult process (int32 numSamples, Vst::IParameterChanges* inputChanges = nullptr);
    ParameterChanges& outputChanges() { return *outChanges; }

    /** The call process() would make for numSamples, for a caller that wants
        to change it (other buffers, counts, sizes) before making it itself
        with processRaw(). Nothing is checked. */
    Vst::ProcessData blockData (int32 numSamples, Vst::IParameterChanges* inputChanges = nullptr);
    tresult processRaw (Vst::ProcessData& data);
    Vst::ProcessContext& processContext() { return context; }

    //==============================================================================
    // Editor
    /** The editor view, or null (the caller attaches and removes it). */
    Steinberg::IPtr<Steinberg::IPlugView> createView();

private:
    struct BusBuffers
    {
        std::vector<std::vector<float>> storage;
        std::vector<float*> pointers;
    };

    bool connect (std::string& error);
    void allocateBuffers();

    std::shared_ptr<Vst3Module> module;
    Steinberg::IPtr<Vst::IComponent> component;
    Steinberg::IPtr<Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Vst::IEditController> controller;
    Steinberg::IPtr<RecordingComponentHandler> componentHandler;
    Steinberg::IPtr<Vst::IConnectionPoint> componentProxy, controllerProxy;
    bool controllerIsComponent = false;
    bool componentInitialised = false, controllerInitialised = false;

    std::vector<bool> inputActive, outputActive;
    std::vector<BusBuffers> inputBuffers, outputBuffers;
    std::vector<Vst::AudioBusBuffers> inputBusData, outputBusData;
    Steinberg::IPtr<ParameterChanges> outChanges;
    Vst::ProcessSetup setup {};
    Vst::ProcessContext context {};
    bool active = false, processing = false;
};

} // namespace vornhost
