#include "readers/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace vorn
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

struct ScannedNumber
{
    enum class Kind { none, tooLong, number };

    Kind kind = Kind::none;
    double value = 0.0;       // infinite when the number is too large for a double
    size_t end = 0;           // where the number ends in the text
    bool outOfRange = false;  // beyond what a double holds, above or below
};

// The decimal number that starts at the text's first byte: an optional sign,
// digits with one optional point and an optional exponent, or digits, one
// comma and digits. Only the first maxNumberTextLength bytes may hold it; one
// that runs on past them is too long. The number is converted by from_chars,
// which follows no locale, and overflow is told from underflow by the
// exponent's sign: the mantissa alone can hold at most 64 digits.
ScannedNumber scanNumber (const char* text, size_t size)
{
    const size_t limit = (size_t) maxNumberTextLength;
    size_t i = 0;
    const auto digitsFrom = [&] (size_t& at)
    {
        const size_t start = at;
        while (at < size && at <= limit && isDigit (text[at]))
            ++at;
        return at - start;
    };

    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    const size_t mantissaStart = i;
    const size_t wholeDigits = digitsFrom (i);
    size_t fractionDigits = 0;
    bool decimalComma = false;

    if (i < size && text[i] == '.')
    {
        ++i;
        fractionDigits = digitsFrom (i);
    }
    else if (i < size && text[i] == ',' && wholeDigits > 0 && i + 1 < size && isDigit (text[i + 1]))
    {
        decimalComma = true;
        ++i;
        fractionDigits = digitsFrom (i);
    }

    if (wholeDigits + fractionDigits == 0)
        return {};

    const size_t mantissaEnd = i;
    bool negativeExponent = false;

    if (! decimalComma && i < size && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < size && (text[j] == '-' || text[j] == '+'))
            negativeExponent = text[j++] == '-';

        // An 'e' without digits is not part of the number.
        if (digitsFrom (j) > 0)
            i = j;
    }

    if (i > limit)
        return { ScannedNumber::Kind::tooLong };

    // from_chars takes no '+' and no comma: the number as it reads them.
    char buffer[maxNumberTextLength + 2];
    size_t length = 0;
    if (negative)
        buffer[length++] = '-';
    for (size_t k = mantissaStart; k < i; ++k)
        buffer[length++] = (k == mantissaEnd - fractionDigits - 1 && decimalComma) ? '.' : text[k];

    double value = 0.0;
    const auto result = std::from_chars (buffer, buffer + length, value, std::chars_format::general);

    const bool outOfRange = result.ec == std::errc::result_out_of_range;

    if (outOfRange)
    {
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
    }
    else if (result.ec != std::errc() || result.ptr != buffer + length)
    {
        return {};
    }

    return { ScannedNumber::Kind::number, value, i, outOfRange };
}

// The number at the start of the text, after any leading white space.
ScannedNumber scanLeadingNumber (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return scanNumber (p, std::strlen (p));
}
} // namespace

std::optional<double> readWholeNumber (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    const auto number = scanNumber (bytes, size);

    if (number.kind != ScannedNumber::Kind::number || number.end != size || number.outOfRange)
        return {};

    return number.value;
}

std::optional<double> readLeadingNumber (const juce::String& text)
{
    const auto number = scanLeadingNumber (text);

    if (number.kind != ScannedNumber::Kind::number || ! std::isfinite (number.value))
        return {};

    return number.value;
}

bool exceedsNumberBounds (const juce::String& text)
{
    const auto number = scanLeadingNumber (text);
    return number.kind == ScannedNumber::Kind::tooLong || number.outOfRange;
}

double readLeadingNumberOrZero (const juce::String& text)
{
    const auto number = scanLeadingNumber (text);
    return number.kind == ScannedNumber::Kind::number ? number.value : 0.0;
}

} // namespace vorn
