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

        auto runLoop = Steinberg::owned (new HostRunLoop());
        EditorWindow window (host, *runLoop);
        ASSERT_TRUE (window.open (error)) << error;
        ASSERT_TRUE (window.waitForPaint (8000));

        runThreadTable (host, states, behaviour, [&] { runLoop->pumpOnce (0); }, false);

        // The gang's copies came as edits from the run loop, as whole gestures.
        bool copied = false;
        for (const auto& edit : host.handler().edits())
            copied = copied || (edit.kind == Edit::perform && edit.id == hostIdOf ("input_2"));
        EXPECT_TRUE (copied) << "no edit of the gang reached the host";

        window.close();
        host.stopProcessing();
    }
}

} // namespace vornhost
