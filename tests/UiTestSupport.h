#pragma once

// Helpers for the editor and widget tests: a mouse that drives a real window
// through its peer (so hit testing, capture, double-click detection and
// modifier keys work as for a user), a listener that counts what the host
// sees, renders written to build/renders, and small synthetic images.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace uitest
{

// Counts the change gestures and value changes a host would be told about.
struct HostView : juce::AudioProcessorListener
{
    explicit HostView (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostView() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++changes;
        if (open == 0)
            ++changesOutsideGesture;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; ++open; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; --open; }

    void reset() { begins = ends = changes = changesOutsideGesture = 0; }

    juce::AudioProcessor& processor;
    int begins = 0, ends = 0, changes = 0, changesOutsideGesture = 0, open = 0;
};

// Puts a component on the desktop as a window and feeds it mouse events
// through its peer, with an event clock the test controls.
class Mouse
{
public:
    explicit Mouse (juce::Component& windowToDrive) : window (windowToDrive)
    {
        window.setVisible (true);
        window.addToDesktop (0);
        peer = window.getPeer();
    }

    ~Mouse()
    {
        juce::ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    bool ok() const { return peer != nullptr; }

    using Mods = juce::ModifierKeys;
    static constexpr int left = Mods::leftButtonModifier;
    static constexpr int right = Mods::rightButtonModifier;
    static constexpr int middle = Mods::middleButtonModifier;
    static constexpr int shift = Mods::shiftModifier;
    static constexpr int alt = Mods::altModifier;

    // Positions are in the window's own coordinates.
    void move (juce::Point<float> p, int keys = 0) { send (p, keys & ~Mods::allMouseButtonModifiers); }
    void down (juce::Point<float> p, int flags = left) { send (p, flags); }
    void drag (juce::Point<float> p, int flags = left) { send (p, flags); }
    void up (juce::Point<float> p, int keys = 0) { send (p, keys & ~Mods::allMouseButtonModifiers); }

    void click (juce::Point<float> p, int flags = left)
    {
        down (p, flags);
        wait (30);
        up (p, flags);
        wait (30);
    }

    void doubleClick (juce::Point<float> p, int flags = left)
    {
        click (p, flags);
        click (p, flags);
    }

    void wheel (juce::Point<float> p, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails w;
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        w.isSmooth = false;
        w.isInertial = false;
        juce::ModifierKeys::currentModifiers = {};
        warpPointer (p);
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), w);
    }

    // A key typed while the window has focus: goes to the focused component.
    bool key (const juce::KeyPress& k) { return peer->handleKeyPress (k); }

    void wait (int ms) { now += ms; }

private:
    void send (juce::Point<float> p, int flags)
    {
        const juce::ModifierKeys mods (flags);
        juce::ModifierKeys::currentModifiers = mods;
        warpPointer (p);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                nextTime());
    }

    // Hover checks read the live pointer position, so the pointer follows.
    void warpPointer (juce::Point<float> p) { juce::Desktop::setMousePosition (window.localPointToGlobal (p).roundToInt()); }

    juce::int64 nextTime() { return now += 5; }

    juce::Component& window;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 now = juce::Time::currentTimeMillis();
};

// build/renders, next to the test binary's folder.
inline juce::File renderFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getChildFile ("renders");
    dir.createDirectory();
    return dir;
}

inline void saveRender (const juce::Image& image, const juce::String& name)
{
    auto file = renderFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Renders a component at the given scale, as the window would draw it.
inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

inline juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    img.clear (img.getBounds(), colour);
    return img;
}

inline bool close (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace uitest
