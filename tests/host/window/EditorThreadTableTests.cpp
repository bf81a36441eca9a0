// The thread table with the editor open: the view reaches the host's run
// loop through its frame, and the thread that pumps it (this test's thread,
// the host's UI thread) serves the plug-in's messages from then on. Every
// callback, the channel gang's edits among them, comes on that thread,
// inside one of the host's calls or a pump of its run loop.

#include "EditorWindow.h"
#include "HostRunLoop.h"
#include "HostThreadSupport.h"

namespace vornhost
{

TEST (EditorThreadTable, EveryCallbackComesOnTheHostsThreadWithTheEditorOpen)
{
    if (! EditorWindow::prepareXServer())
        GTEST_SKIP() << "no X display: run under xvfb-run";

    std::string error;
    auto module = sharedModule (error);
    ASSERT_NE (module, nullptr) << error;

    const auto behaviours = handlerBehaviours();
    for (const auto& behaviour : behaviours)
    {
        SCOPED_TRACE (behaviour.name);
        Vst3PluginHost host (module);
        ASSERT_TRUE (host.create (error)) << error;
        ASSERT_TRUE (host.startProcessing (48000.0, 256));

        const auto states = programStates (host);

        auto runLoop = Steinberg::owned (new HostRunLoop());
        EditorWindow window (host, *runLoop);
        ASSERT_TRUE (window.open (error)) << error;
        ASSERT_TRUE (window.waitForPaint (8000));

        runThreadTable (host, states, behaviour, [&] { runLoop->pumpOnce (0); }, false, &behaviour == &behaviours.front() ? 2 : 1);

        // The gang's copies came as edits from the run loop, as whole gestures.
        EXPECT_TRUE (handlerSawAnEditOf (host, hostIdOf ("input_2"))) << "no edit of the gang reached the host";

        window.close();
        host.stopProcessing();
    }
}

} // namespace vornhost
