// The fixed lamp and knob positions of a unit panel.

#include "editor/PanelLayout.h"

#include <gtest/gtest.h>

TEST (PanelLayout, GainReductionMeterRunsFromTwentySixDbLeftToOneDbRight)
{
    const float thresholds[] = { 26, 23, 20, 17, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    for (int i = 0; i < Panel::numGrLeds; ++i)
    {
        SCOPED_TRACE (i);
        const auto& led = Panel::grLeds[(size_t) i];
        EXPECT_FLOAT_EQ (led.x, 520.0f + 33.0f * (float) i);
        EXPECT_FLOAT_EQ (led.y, 52.0f);
        EXPECT_EQ (led.colour, i < 3 ? Panel::red : i < 6 ? Panel::amber : Panel::yellow);
        EXPECT_FLOAT_EQ (Panel::grDb[(size_t) i], thresholds[i]);
    }
    EXPECT_FLOAT_EQ (Panel::grLeds.back().x, 1015.0f);
}

TEST (PanelLayout, RatioLampsOnePerChoice)
{
    const int colours[] = { Panel::red, Panel::green, Panel::green, Panel::green,
                            Panel::green, Panel::red, Panel::red, Panel::blue };
    for (int i = 0; i < Panel::numRatioLeds; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (Panel::ratioLeds[(size_t) i].x, 545.0f + 62.0f * (float) i);
        EXPECT_FLOAT_EQ (Panel::ratioLeds[(size_t) i].y, 184.0f);
        EXPECT_EQ (Panel::ratioLeds[(size_t) i].colour, colours[i]);
    }
}

TEST (PanelLayout, SingleLampsAndKnobCentres)
{
    struct Case { const char* name; Panel::Led led; float x, y; int colour; };
    const Case cases[] = {
        { "bypass", Panel::bypass, 757, 112, Panel::red },
        { "redline", Panel::redline, 1092, 100, Panel::red },
        { "thd", Panel::thd, 1092, 127, Panel::yellow },
        { "detHP", Panel::detHP, 1303, 58, Panel::green },
        { "detBand", Panel::detBand, 1303, 92, Panel::yellow },
        { "detLink", Panel::detLink, 1303, 126, Panel::red },
        { "audHP", Panel::audHP, 1458, 58, Panel::green },
        { "audDist2", Panel::audDist2, 1458, 92, Panel::yellow },
        { "audDist3", Panel::audDist3, 1458, 126, Panel::red },
        { "british", Panel::britishLed, 420, 160, Panel::red },
        { "imageLink", Panel::imageLinkLed, 292, 160, Panel::red },
        { "imageLinkBottom", Panel::imageLinkLedBottom, 292, 200, Panel::red },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (c.led.x, c.x);
        EXPECT_FLOAT_EQ (c.led.y, c.y);
        EXPECT_EQ (c.led.colour, c.colour);
    }

    EXPECT_EQ (Panel::inputKnob, juce::Point<float> (1648.0f, 141.0f));
    EXPECT_EQ (Panel::attackKnob, juce::Point<float> (1892.0f, 141.0f));
    EXPECT_EQ (Panel::releaseKnob, juce::Point<float> (2136.0f, 141.0f));
    EXPECT_EQ (Panel::outputKnob, juce::Point<float> (2380.0f, 141.0f));
}
