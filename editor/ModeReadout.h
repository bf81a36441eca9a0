#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The transient bubble that names a setting after a stepping key was
// stepped. It shows at full opacity for 1.2 s, fades out linearly over the
// next 0.4 s and is then transparent again. It never takes mouse clicks, so
// the control beneath a bubble stays usable. Positions are in the parent's
// (the faceplate's) design pixels.
class ModeReadout : public juce::Component,
                    private juce::Timer
{
public:
    ModeReadout();
    ~ModeReadout() override;

    // Shows text in a bubble whose top edge is centred 6 px below p.
    void show (const juce::String& text, juce::Point<int> p);

    void paint (juce::Graphics& g) override;

    // The hold-and-fade step at the monotonic time nowMs (milliseconds, the
    // clock of shownAtMs). The timer calls it with the current time.
    void fadeStep (double nowMs);

    // Whether the fade timer is running (between a show and the end of the fade).
    bool isFading() const { return isTimerRunning(); }

    static constexpr double holdSeconds = 1.2;
    static constexpr double fadeEndSeconds = 1.6;
    static constexpr int timerPeriodMs = 33;
    static constexpr int bubbleHeight = 38;
    static constexpr int minBubbleWidth = 120;

    juce::String text;
    double shownAtMs = 0.0;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeReadout)
};
