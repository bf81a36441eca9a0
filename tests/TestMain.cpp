#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The plug-in's classes need the framework's message manager and GUI
// singletons, as they have them inside a host.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
