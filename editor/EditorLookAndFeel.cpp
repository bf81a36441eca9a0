/*
 * Gives the editor's look-and-feel a large bold font and above-or-below placement for the slider
 * value bubble, and a setPanelColours method that registers colour ids for the bubble, tooltip,
 * popup menu, alert window, text editor and text button. These colours take effect only once
 * setPanelColours has run.
 */
#include "editor/PluginEditor.h"
#include "presets/PanelStyle.h"

VornClampAudioProcessorEditor::LookAndFeel::~LookAndFeel() = default;

juce::Font VornClampAudioProcessorEditor::LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (juce::FontOptions (26.0f, juce::Font::bold));
}

int VornClampAudioProcessorEditor::LookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // Both flags are allowed, so the bubble can go on whichever side has room.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

void VornClampAudioProcessorEditor::LookAndFeel::setPanelColours()
{
    // The bubble and the tooltip in near-black and cream; the menu, the dialog
    // and its text field and buttons in the slate tones of the preset bar.
    const juce::Colour bubbleFill (0xee111111);
    const juce::Colour cream (0xffe9dcb4);
    const juce::Colour paleText (0xffe6ebef);

    setColour (juce::BubbleComponent::backgroundColourId, bubbleFill);
    setColour (juce::BubbleComponent::outlineColourId, cream);
    setColour (juce::TooltipWindow::backgroundColourId, bubbleFill);
    setColour (juce::TooltipWindow::textColourId, cream);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf2141b22));
    setColour (juce::PopupMenu::textColourId, paleText);
    // Menu headers, outlines and the focused text field use the shared accent and line colours, so
    // they match the preset bar.
    setColour (juce::PopupMenu::headerTextColourId, vorn::accent);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff2b3b4b));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff17202a));
    setColour (juce::AlertWindow::textColourId, paleText);
    setColour (juce::AlertWindow::outlineColourId, vorn::line);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0b1015));
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::outlineColourId, vorn::line);
    setColour (juce::TextEditor::focusedOutlineColourId, vorn::accent);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff222d38));
    setColour (juce::TextButton::textColourOffId, paleText);
}
