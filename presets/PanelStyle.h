#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel colours and font of the editor's own dark strips: the preset bar,
// the chips inside it and the framework pop-ups styled by the look-and-feel.
namespace vorn
{

inline const juce::Colour line { 0xff364554 };   // outlines at rest, separators
inline const juce::Colour accent { 0xff9fbad6 }; // highlights, category text, hover tints
inline const juce::Colour dim { 0xff8d9aa6 };    // secondary text and icons at rest
inline const juce::Colour text { 0xffe9eef2 };   // primary text, icons while hovered

// The default typeface at the given height, bold or regular, with extra kerning.
inline juce::Font font (float height, bool bold, float kerning)
{
    return juce::Font (juce::FontOptions (juce::String(), bold ? "Bold" : "Regular", height))
        .withExtraKerningFactor (kerning);
}

} // namespace vorn
