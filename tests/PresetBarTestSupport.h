#pragma once

// Helpers for the preset bar and chip tests: synthesized mouse events sent
// straight to a component, a message loop pumped until something happened,
// and renders written to build/renders.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/SidechainChip.h"
#include "presets/PresetBar.h"

#include <functional>

namespace vorn
{
// Runs the bar's 100 ms poll now instead of waiting for its timer.
struct PresetBarTestAccess
{
    static void poll (PresetBar& bar) { bar.timerCallback(); }
    static size_t viewersRunning (const PresetBar& bar) { return bar.folderViewers.size(); }
};

// Steps the side-chain chip's 33 ms timer by hand.
struct SidechainChipTestAccess
{
    static void tick (SidechainChip& chip, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            chip.timerCallback();
    }
};
} // namespace vorn

namespace bartest
{

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// Press at one point and release at another, as the framework delivers them.
inline void pressAndRelease (juce::Component& c, juce::Point<float> down, juce::Point<float> up)
{
    c.mouseDown (mouseAt (c, down, true));
    c.mouseUp (mouseAt (c, up, false));
}

inline void click (juce::Component& c, juce::Point<float> p) { pressAndRelease (c, p, p); }

inline void click (juce::Component& c, juce::Rectangle<int> zone) { click (c, zone.getCentre().toFloat()); }

inline void hover (juce::Component& c, juce::Point<float> p) { c.mouseMove (mouseAt (c, p, false)); }

// Runs the message loop until done() holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Counts the change gestures a host would be told about.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins;
        lastIndex = index;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    juce::AudioProcessor& processor;
    int begins = 0, ends = 0, changes = 0, lastIndex = -1;
};

// build/renders, beside the test binary's folder.
inline void saveRender (const juce::Image& image, const juce::String& name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getChildFile ("renders");
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

} // namespace bartest
