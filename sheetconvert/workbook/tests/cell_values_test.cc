// The conversions of the cell model.
#include "sheetconvert/workbook/workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LeadingDecimal, TakesTheNumberAtTheStartOfTheText) {
    const double inf = std::numeric_limits<double>::infinity();
    // Text after the number is ignored, and text that does not begin with one gives 0. An exponent
    // counts only with digits behind it, so "1e+" is 1, and "0x1A" stops after its 0.
    const std::pair<const char*, double> cases[] = {
        {"42", 42},     {"12abc", 12},  {"+3", 3},        {"-1.5e2x", -150}, {" \t7", 7},
        {".5", 0.5},    {"-.5", -0.5},  {"5.", 5},        {"1e", 1},         {"1e+", 1},
        {"2E3", 2000},  {"1.2.3", 1.2}, {"", 0},          {"abc", 0},        {".", 0},
        {"-", 0},       {"0x1A", 0},    {"inf", 0},       {"nan", 0},        {"e5", 0},
        {"1e999", inf}, {"-1e999", -inf}, {"1e-999", 0},  {"x 1", 0},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(leadingDecimal(text), expected) << text;
}

TEST(IntegerPart, FitsThirtyTwoBitsOrNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(integerPart(5.9), 5);
    EXPECT_EQ(integerPart(-5.9), -5);
    // The fraction is dropped before the range matters: this value is above the largest int and
    // still fits, while 2147483648.0 does not.
    EXPECT_EQ(integerPart(2147483647.5), 2147483647);
    // Written as a subtraction because the literal 2147483648 does not fit an int.
    EXPECT_EQ(integerPart(-2147483648.0), -2147483647 - 1);
    for (double bad : {2147483648.0, -2147483649.0, 1e300, inf, -inf,
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(integerPart(bad)) << bad;
}

TEST(NumberText, IsTheShortestDecimal) {
    // Fifteen significant digits at most: 1e15 would need sixteen, so it takes an exponent.
    // Negative zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {5, "5"},        {-3, "-3"},           {1000, "1000"},   {0, "0"},
        {-0.0, "0"},     {0.5, "0.5"},         {1.0 / 3, "0.333333333333333"},
        {999999999999999.0, "999999999999999"}, {1e15, "1e+15"}, {-2.5e-7, "-2.5e-07"},
    };
    for (auto [number, text] : cases) EXPECT_EQ(numberText(number), text) << number;
}

}  // namespace
