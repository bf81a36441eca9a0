#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace vorn
{

// The preset strip across the top of the editor: title, side-chain chip,
// previous arrow, name pill (category, name, modified dot, menu triangle),
// next arrow, SAVE button and the stereo-link chip at the right end.
// Everything is laid out from the bar's own height, so it works at any size.
// It drives the processor's preset manager: the arrows and the menu load,
// the save dialog saves, the menu deletes the current user preset and shows
// the preset folder. A 100 ms poll keeps the shown preset and its modified
// mark current.
class PresetBar : public juce::Component,
                  public juce::SettableTooltipClient,
                  private juce::Timer
{
public:
    // Zone codes of hoverZone and pressedZone.
    enum Zone
    {
        noZone = -1,
        prevArrow = 0,
        namePill = 1,
        saveButton = 2,
        nextArrow = 3
    };

    // Menu item ids beside the entries (entry i has id i + 1).
    static constexpr int noUserPresetsId = -1;
    static constexpr int saveAsId = 10001;
    static constexpr int deleteId = 10002;
    static constexpr int showFolderId = 10003;

    explicit PresetBar (PresetManager& manager);
    ~PresetBar() override;

    // Chips are shown inside the bar but owned elsewhere; widthFor gives a
    // chip's width for the chip height (6 x height when empty).
    void setLeftChip (juce::Component* chip, std::function<int (int)> widthFor);
    void setRightChip (juce::Component* chip, std::function<int (int)> widthFor);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The preset menu as the name pill opens it.
    juce::PopupMenu buildMenu() const;

    // Acts on the item chosen from the preset menu (0: dismissed). This is
    // the path every menu result takes.
    void menuResult (int result);

    // Shows a folder in the desktop's file manager without waiting for it.
    // Replaceable, so that nothing is launched where that is unwanted.
    std::function<void (const juce::File&)> openFolder;

    juce::Rectangle<int> prevZone;
    juce::Rectangle<int> nextZone;
    juce::Rectangle<int> nameZone;
    juce::Rectangle<int> saveZone;
    PresetManager& presets;
    juce::String shownName;
    juce::String shownCategory;
    bool shownModified = false;
    int hoverZone = noZone;
    int pressedZone = noZone;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    juce::Component* leftChip = nullptr;
    std::function<int (int)> leftChipWidth;
    juce::Component* rightChip = nullptr;
    std::function<int (int)> rightChipWidth;

private:
    void timerCallback() override;

    int zoneAt (const juce::MouseEvent&) const;
    void showMenu();
    void showSaveDialog();
    void saveDialogClosed (int result);
    void deleteCurrentUserPreset();
    void showPresetFolder();
    bool currentIsUserPreset() const;
    void drawArrow (juce::Graphics&, juce::Rectangle<int> zone, bool pointsLeft, bool hovered, bool pressed) const;

    // File managers started from the menu, kept until they have exited so
    // that none lingers as a zombie process.
    std::vector<std::unique_ptr<juce::ChildProcess>> folderViewers;

    friend struct PresetBarTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace vorn
