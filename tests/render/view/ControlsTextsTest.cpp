// The value texts of the style sliders, with the edge cases of truncation and rounding.
#include "render/view/ControlsTexts.h"

#include <QString>
#include <gtest/gtest.h>

using namespace orbo::controls;

TEST(ControlsTexts, Table) {
    struct Case {
        QString (*text)(double);
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {spinTurnText, 0.0, "still"},
        {spinTurnText, 0.01, "still"},
        {spinTurnText, 0.0199, "still"},
        {spinTurnText, 0.02, "17453 s/turn"},
        {spinTurnText, 0.3, "78 s/turn"},
        {spinTurnText, 1.0, "7 s/turn"},
        {percentText, 0.999, "99%"},
        {percentText, 0.6, "60%"},
        {percentText, 1.2, "120%"},
        {percentText, 0.0, "0%"},
        {percentText, -0.004, "0%"}, // truncated toward zero, no "-0"
        {roundedText, 15.5, "16"},
        {roundedText, 15.49, "15"},
        {roundedText, 16.5, "17"}, // halves away from zero, not to even
        {roundedText, -2.5, "-3"},
        {roundedText, 1e20, "100000000000000000000"}, // beyond 64 bits: still a number
        {degreesText, 30.9, "30°"},
        {degreesText, -12.7, "-12°"},
        {degreesText, -0.5, "0°"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text(c.value), QString::fromUtf8(c.expected)) << c.value;
}
