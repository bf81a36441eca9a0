#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vorn
{

/** The longest text read as a number. A state, a preset or a host writes a
    few dozen characters at most; longer texts are never numbers of ours. */
constexpr int maxNumberTextLength = 64;

/** The finite decimal number that is the whole text, as the framework writes
    numbers: digits, one optional point, an optional exponent, an optional
    sign in front. Read the same in every locale. Nothing else gives a value. */
std::optional<double> readWholeNumber (const juce::String& text);

/** The finite number at the start of the text, after any white space, read as
    the framework reads a typed value ("5.0  (0.0 dB)" gives 5). Read the same
    in every locale. Text that starts with no number, or whose number is not
    finite, gives no value. */
std::optional<double> readLeadingNumber (const juce::String& text);

} // namespace vorn
