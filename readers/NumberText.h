#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vorn
{

/** The longest text read as a number. A state, a preset or a host writes a
    few dozen characters at most; longer texts are never numbers of ours. */
constexpr int maxNumberTextLength = 64;

/** The finite decimal number that is the whole text: an optional sign,
    digits with one optional point, an optional exponent; or digits, one
    comma and digits, as a process with a decimal-comma locale once wrote
    them. Read the same in every locale. Nothing else gives a value. */
std::optional<double> readWholeNumber (const juce::String& text);

/** The finite number at the start of the text, after any white space, read as
    a typed value is read ("5.0  (0.0 dB)" gives 5, "6,5 dB" gives 6.5). Read
    the same in every locale. Text that starts with no number, whose number is
    not finite, or whose number runs past maxNumberTextLength, gives no value. */
std::optional<double> readLeadingNumber (const juce::String& text);

/** True when the text starts (after any white space) with a number beyond
    what these readers read: one that runs past maxNumberTextLength, or whose
    exponent takes it beyond what a double holds, above or below. No text of
    ours holds one; a text that does was damaged or built to harm. */
bool exceedsNumberBounds (const juce::String& text);

/** The number at the start of the text as readLeadingNumber finds it, but
    never without an answer: 0 where there is no number, and plus or minus
    infinity for a number too large for a double. Never a NaN. */
double readLeadingNumberOrZero (const juce::String& text);

} // namespace vorn
