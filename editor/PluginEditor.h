#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CreamKnob.h"
#include "editor/Faceplate.h"
#include "editor/KeyButton.h"
#include "editor/LedLayer.h"
#include "editor/LinkChip.h"
#include "editor/ModeReadout.h"
#include "editor/SidechainChip.h"
#include "editor/Toggles.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetBar.h"

#include <array>
#include <memory>

// The plug-in window. Everything is laid out in a fixed design space of
// 2800 x 590 pixels (the preset bar in the top 70, the 2800 x 520 faceplate
// below it); resized() maps that space onto the window with two component
// transforms, so no child ever lays itself out for a scale. The scale lives
// in the state property "uiScale" and survives closing the window.
class VornClampAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    // Gives the framework's pop-ups inside the editor (knob value bubbles,
    // tooltips, menus, dialogs) the dark panel style.
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel() = default;
        ~LookAndFeel() override;

        juce::Font getSliderPopupFont (juce::Slider&) override;
        int getSliderPopupPlacement (juce::Slider&) override;

        // The editor's 18 colours, set once by the editor's constructor.
        void setPanelColours();
    };

    using Faceplate = ::Faceplate;

    // One unit panel's controls, their attachments and the lamp hold state.
    // Attachments are declared after every widget so they are destroyed first.
    struct Unit
    {
        std::array<std::unique_ptr<CreamKnob>, 4> knobs; // input, attack, release, output
        std::unique_ptr<KeyButton> ratioKey;
        std::unique_ptr<KeyButton> detectorKey;
        std::unique_ptr<KeyButton> audioKey;
        std::unique_ptr<ImageToggle> powerRocker;
        std::unique_ptr<LatchKey> imageLinkKey; // top unit only
        std::unique_ptr<LatchKey> britishKey;
        std::unique_ptr<LatchKey> bypassKey;
        LegendToggle linkLegend;
        LedLayer leds;
        std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> linkAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> imageLinkAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> britishAttachment;
        LampSources lampSources; // found once when the unit is built
        float grShown = 0.0f;
        double thdUntil = 0.0;
        double redUntil = 0.0;
    };

    explicit VornClampAudioProcessorEditor (VornClampAudioProcessor& p);
    ~VornClampAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The clock step: advances the editor clock by dt seconds and brings
    // both units' lamp layers up to date with the parameters and meters.
    void tick (float dt);

    static constexpr int designWidth = 2800;
    static constexpr int designHeight = 590;
    static constexpr int barHeight = 70;
    static constexpr float minScale = 0.35f;
    static constexpr float maxScale = 1.0f;
    static constexpr float defaultScale = 0.5f;
    static constexpr int timerPeriodMs = 16;
    static constexpr double maxTimerStepSeconds = 0.1;

    VornClampAudioProcessor& audioProcessor;
    LookAndFeel laf;
    juce::Image knobShadow; // the four knob layers, consecutive: the knobs read them as one array
    juce::Image knobSkirt;
    juce::Image knobLight;
    juce::Image knobCap;
    juce::Image keyImage;     // stepping keys, image-link and British keys
    juce::Image keyDarkImage; // bypass keys
    juce::Image rockerOn;
    juce::Image rockerOff;
    WindowSizedImages knobLayersAtWindowScale; // the four knob layers shrunk for a small window
    Faceplate faceplate;
    vorn::PresetBar presetBar;
    // Shown inside the bar, owned here; declared after it, so they go first.
    std::unique_ptr<vorn::SidechainChip> sidechainChip;
    std::unique_ptr<vorn::LinkChip> linkChip;
    std::array<Unit, 2> units; // 0 the top unit, 1 the bottom unit
    ModeReadout readout; // one readout for both units, above every control
    juce::TooltipWindow tooltipWindow;
    double lastTimerMs = 0.0;
    double clock = 0.0; // animation time in seconds, advanced by tick()
    bool scaleReady = false;

private:
    void timerCallback() override;

    // One timer step at the monotonic time nowMs: the elapsed time since the
    // previous step, limited to 0 ... 0.1 s, advances the clock.
    void advanceTimer (double nowMs);

    // Builds unit u's panel: its controls on the faceplate and its lamp layer.
    void buildUnit (int u);

    // Remakes the images shrunk for a small window at the window's size.
    void resampleForWindow();

    friend struct EditorClockAccess; // lets the tests step the clock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornClampAudioProcessorEditor)
};
