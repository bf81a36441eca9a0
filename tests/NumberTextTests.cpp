// The readers of numbers from outside: what each takes, and where each
// stops, read the same in every locale.

#include "readers/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr double none = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct NumberCase
{
    std::string text;
    double whole, leading, leadingOrZero;
    bool beyondBounds;
};

void expectReads (const char* reader, const std::string& text, std::optional<double> got, double expected)
{
    if (std::isnan (expected))
        EXPECT_FALSE (got.has_value()) << reader << " \"" << text << "\" gave " << got.value_or (0.0);
    else if (! got)
        ADD_FAILURE() << reader << " \"" << text << "\" gave nothing";
    else
        EXPECT_EQ (*got, expected) << reader << " \"" << text << "\"";
}

TEST (NumberText, EachReaderTakesWhatItShouldAndStopsAtItsBounds)
{
    const std::string digits64 = "5." + std::string (62, '0');
    const NumberCase cases[] = {
        // text                         whole      leading    or zero    beyond
        { "7.299999713897705",          7.299999713897705, 7.299999713897705, 7.299999713897705, false },
        { "-0.5",                       -0.5,      -0.5,      -0.5,      false },
        { "+2",                         2.0,       2.0,       2.0,       false },
        { ".25",                        0.25,      0.25,      0.25,      false },
        { "1e-05",                      1e-05,     1e-05,     1e-05,     false },
        { "5.0  (0.0 dB)",              none,      5.0,       5.0,       false },
        { "  6.5xyz",                   none,      6.5,       6.5,       false },
        // A decimal comma, as a comma locale once wrote numbers.
        { "7,299999713897705",          7.299999713897705, 7.299999713897705, 7.299999713897705, false },
        { "6,5  (-3,5 dB)",             none,      6.5,       6.5,       false },
        { "6,",                         none,      6.0,       6.0,       false },
        { "1,5e3",                      none,      1.5,       1.5,       false },
        { "1.5,5",                      none,      1.5,       1.5,       false },
        // No number at all.
        { "",                           none,      none,      0.0,       false },
        { "abc",                        none,      none,      0.0,       false },
        { "nan",                        none,      none,      0.0,       false },
        { "inf",                        none,      none,      0.0,       false },
        { "-",                          none,      none,      0.0,       false },
        { ".",                          none,      none,      0.0,       false },
        { "e5",                         none,      none,      0.0,       false },
        { "5e",                         none,      5.0,       5.0,       false },
        { "0",                          0.0,       0.0,       0.0,       false },
        // The exponent: within what a double holds, and beyond it.
        { "1e308",                      1e308,     1e308,     1e308,     false },
        { "1e0000000000000000000001",   10.0,      10.0,      10.0,      false },
        { "1e309",                      none,      none,      inf,       true },
        { "-1e9999999999",              none,      none,      -inf,      true },
        { "1e4294967306",               none,      none,      inf,       true },
        { "1e-4294967306",              none,      0.0,       0.0,       true },
        { "0e9999999999",               0.0,       0.0,       0.0,       false },
        // The length: at the bound, over it, and a number the bound cuts.
        { digits64,                     5.0,       5.0,       5.0,       false },
        { digits64 + "0",               none,      none,      0.0,       true },
        { digits64 + "0 dB",            none,      none,      0.0,       true },
        { "   " + digits64,             none,      5.0,       5.0,       false },
    };

    for (const auto& c : cases)
    {
        expectReads ("readWholeNumber", c.text, vorn::readWholeNumber (c.text), c.whole);
        expectReads ("readLeadingNumber", c.text, vorn::readLeadingNumber (c.text), c.leading);
        EXPECT_EQ (vorn::readLeadingNumberOrZero (c.text), c.leadingOrZero) << "readLeadingNumberOrZero \"" << c.text << "\"";
        EXPECT_EQ (vorn::exceedsNumberBounds (c.text), c.beyondBounds) << "exceedsNumberBounds \"" << c.text << "\"";
    }
}
} // namespace
