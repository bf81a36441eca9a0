// The thread table for a host that offers its run loop through its host
// context: the plug-in's messages are served on the thread that pumps it
// (this test's thread, the host's UI thread) from the first instance on, with
// no editor open. A program of its own: the module is loaded with that
// context.

#include "HostRunLoop.h"
#include "HostThreadSupport.h"

namespace vornhost
{

TEST (ContextRunLoop, EveryCallbackComesOnTheHostsThreadFromItsCallsOrItsRunLoop)
{
    auto runLoop = Steinberg::owned (new HostRunLoop());
    std::string error;
    auto module = Vst3Module::load (bundlePath(), error, runLoop);
    ASSERT_NE (module, nullptr) << error;

    const auto behaviours = handlerBehaviours();
    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);
        Vst3PluginHost host (module);
        ASSERT_TRUE (host.create (error)) << error;
        ASSERT_TRUE (host.startProcessing (48000.0, 256));

        const auto states = programStates (host);

        runThreadTable (host, states, behaviour, [&] { runLoop->pumpOnce (0); }, false, &behaviour == &behaviours.front() ? 2 : 1);

        // The gang's copies came as edits from the run loop, as whole gestures.
        EXPECT_TRUE (handlerSawAnEditOf (host, hostIdOf ("input_2"))) << "no edit of the gang reached the host";

        host.stopProcessing();
    }
}

} // namespace vornhost
