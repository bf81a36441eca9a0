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

    for (const auto& behaviour : handlerBehaviours())
    {
        SCOPED_TRACE (behaviour.name);
        Vst3PluginHost host (module);
        ASSERT_TRUE (host.create (error)) << error;
        ASSERT_TRUE (host.startProcessing (48000.0, 256));

        std::vector<std::vector<char>> states;
        for (const int program : { 3, 17, 29 })
        {
            ASSERT_TRUE (host.setControllerValue (programId, program / 30.0));
            states.push_back (host.componentState());
        }

        runThreadTable (host, states, behaviour, [&] { runLoop->pumpOnce (0); }, false);

        bool copied = false;
        for (const auto& edit : host.handler().edits())
            copied = copied || (edit.kind == Edit::perform && edit.id == hostIdOf ("input_2"));
        EXPECT_TRUE (copied) << "no edit of the gang reached the host";

        host.stopProcessing();
    }
}

} // namespace vornhost
