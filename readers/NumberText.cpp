#include "readers/NumberText.h"

#include <cmath>

namespace vorn
{
namespace
{
// The framework's reader follows no locale. It leaves the pointer where the
// number ended, or at the start when there was none.
std::optional<double> readNumberAt (juce::String::CharPointerType& p)
{
    // The reader sums exponent digits in an int: more than a few would
    // overflow it, and no finite double needs them.
    auto q = p.findEndOfWhitespace();
    if (*q == '-' || *q == '+')
        ++q;
    while (q.isDigit() || *q == '.')
        ++q;

    if (*q == 'e' || *q == 'E')
    {
        ++q;
        if (*q == '-' || *q == '+')
            ++q;

        int digits = 0;
        while (q.isDigit() && digits <= 4)
        {
            ++q;
            ++digits;
        }

        if (digits > 4)
            return {};
    }

    const auto start = p.findEndOfWhitespace();
    const double value = juce::CharacterFunctions::readDoubleValue (p);

    if (p == start || ! std::isfinite (value))
        return {};

    return value;
}
} // namespace

std::optional<double> readWholeNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxNumberTextLength || ! text.containsOnly ("0123456789.eE+-"))
        return {};

    auto p = text.getCharPointer();
    const auto value = readNumberAt (p);

    if (! p.isEmpty())
        return {};

    return value;
}

std::optional<double> readLeadingNumber (const juce::String& text)
{
    // Only the head of a long text can be a number we read; the reader also
    // must never see an exponent long enough to overflow.
    const auto head = text.trimStart().substring (0, maxNumberTextLength);
    auto p = head.getCharPointer();

    if (p.isEmpty() || ! (p.isDigit() || *p == '.' || *p == '-' || *p == '+'))
        return {};

    const auto value = readNumberAt (p);

    // A number cut by the length limit is not the number the text holds.
    if (value && p.isEmpty() && head.length() < text.trimStart().length())
        return {};

    return value;
}

} // namespace vorn
