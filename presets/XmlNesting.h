#pragma once

#include <juce_core/juce_core.h>

namespace vorn
{

// True when no element in the text is nested deeper than maxDepth. The
// framework's XML reader recurses once per level, so a document nested a few
// ten thousand levels deep would exhaust the stack; presets and states of
// this plug-in are two levels deep. The scan errs towards counting too deep
// (comments and CDATA may count), never too shallow.
bool xmlNestingWithin (const juce::String& text, int maxDepth);

constexpr int maxXmlNesting = 64;

} // namespace vorn
