#include "engine/PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Build, ProcessorConstructs) { VornClampAudioProcessor p; EXPECT_EQ (p.getName(), "Vornclamp"); }
