#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelLayout.h"

#include <array>
#include <atomic>

class VornClampAudioProcessor;
struct UnitMeter;

// A transparent layer over one unit panel that draws the lamps that are lit:
// a coloured glow, the lit-lamp image and a pale hot spot, over the unlit
// lamp printed on the panel. It takes no mouse clicks, so the controls
// beneath stay usable. The editor's clock step writes the shown state and
// repaints the layer when that state changed; painting only reads it.
class LedLayer : public juce::Component
{
public:
    LedLayer();
    ~LedLayer() override;

    void paint (juce::Graphics& g) override;

    // Draws one lamp centred on its panel position; nothing when unlit.
    void drawLed (juce::Graphics& g, const Panel::Led& lamp, bool lit) const;

    // Every lamp the layer draws, in drawing order, with whether the shown
    // state lights it. paint draws exactly these.
    struct Lamp
    {
        Panel::Led led;
        bool lit;
    };
    static constexpr int numLamps = Panel::numGrLeds + Panel::numRatioLeds + 11;
    std::array<Lamp, numLamps> lamps() const;

    // The square a lamp paints into (its glow), in layer pixels.
    static juce::Rectangle<int> lampArea (const Panel::Led& led);

    // What has to be repainted when the shown state goes from `before` to
    // what it is now: the areas of the lamps that went on or off, or the
    // whole layer when the power changed. Nothing when no lamp changed,
    // however far the meter value moved inside one lamp's step.
    juce::RectangleList<int> changedArea (const std::array<Lamp, numLamps>& before, bool poweredBefore) const;

    // What the layer shows. The starting values match the parameter defaults.
    bool powered = true;
    float gr = 0.0f; // gain reduction shown by the meter, dB
    int ratio = 4;
    bool thd = false;
    bool redline = false;
    bool bypass = false;
    bool detHP = false;
    bool detBand = false;
    bool detLink = true;
    bool audHP = false;
    bool audDist2 = false;
    bool audDist3 = false;
    bool imageLink = false;
    bool british = false;

    std::array<juce::Image, Panel::numLedColours> lampImages; // lit lamps by colour index
    bool isBottom = false; // the bottom unit's layer, whose image link lamp sits lower

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedLayer)
};

// The values one clock step reads for one unit: its parameters (raw values),
// the two global link switches and its meter readings.
struct LampReadings
{
    float power = 1.0f;
    float ratio = 4.0f;
    float detector = 0.0f;
    float audio = 0.0f;
    float bypass = 0.0f;
    float british = 0.0f;
    float link = 1.0f;
    float imageLink = 0.0f;
    float grDb = 0.0f;
    float distortionPercent = 0.0f;
    float outDb = -100.0f;
};

// Where one unit's lamp readings come from: the raw values of its
// parameters and the two global link switches, and its meter block. Looked
// up by name once, so a clock step only loads atomics. A parameter that is
// missing leaves its pointer null and reads as the LampReadings default.
struct LampSources
{
    const std::atomic<float>* power = nullptr;
    const std::atomic<float>* ratio = nullptr;
    const std::atomic<float>* detector = nullptr;
    const std::atomic<float>* audio = nullptr;
    const std::atomic<float>* bypass = nullptr;
    const std::atomic<float>* british = nullptr;
    const std::atomic<float>* link = nullptr;
    const std::atomic<float>* imageLink = nullptr;
    const UnitMeter* meter = nullptr;
};

// Finds unit u's lamp sources in the processor (u is limited to 0 ... 1).
LampSources lampSources (VornClampAudioProcessor& processor, int unit);

// Reads the current values from the sources, without locks or allocation.
LampReadings readLamps (const LampSources& sources);

// Reads unit u's current raw parameter values and meter block, without locks.
LampReadings readLamps (VornClampAudioProcessor& processor, int unit);

// One unit's part of the editor's clock step at editor time `clock` (already
// advanced by dt): the gain-reduction display falls at 30 dB/s and follows a
// rise at once, the distortion lamp holds 0.15 s and the redline lamp 0.25 s.
// grShown, thdUntil and redUntil are the unit's hold state. The layer is
// updated and repainted only when what it shows changed (with a 0.05 dB dead
// band on the meter); returns whether it was.
bool stepLamps (LedLayer& layer, float& grShown, double& thdUntil, double& redUntil,
                const LampReadings& in, double clock, float dt);
