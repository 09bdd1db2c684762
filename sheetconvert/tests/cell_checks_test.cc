// The single-cell rules, one table of cells per rule. Cells are given as the
// reader's cell model makes them: a numeric cell carries its shortest decimal
// text, a text cell its leading decimal number.
#include "sheetconvert/cell_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr Reason kOk = Reason::None;
constexpr Reason kRange = Reason::RangeFailure;
constexpr Reason kWrong = Reason::WrongCharacter;
constexpr Reason kEmpty = Reason::CellEmpty;

// The leading number is set even when other characters follow: "12abc" carries 12. A rule that
// must refuse such a cell has to look at the text.
Cell text(const std::string& value) { return Cell{value, leadingDecimal(value)}; }
// The text is the shortest form, so a large value has an exponent: 1e20 reads "1e+20" and contains
// a letter.
Cell number(double value) { return Cell{numberText(value), value}; }
// A cell without a text differs from one with an empty text, and some rules below give the two
// different reasons.
Cell noText() { return Cell{}; }

// `value` can be left out for a failing case, since it is not compared there.
struct Case {
    const char* what;
    Cell cell;
    Reason failure;
    int64_t value = 0;
};

void expectCases(const std::vector<Case>& cases, const std::function<CellValue(const Cell&)>& rule) {
    for (const Case& c : cases) {
        CellValue got = rule(c.cell);
        EXPECT_EQ(got.failure, c.failure) << c.what;
        // The value counts only after a success. What a rule leaves in it on failure is not laid
        // down by these tests.
        if (c.failure == kOk) {
            EXPECT_EQ(got.value, c.value) << c.what;
        }
    }
}

TEST(CellChecks, ReasonTexts) {
    EXPECT_STREQ(reasonText(kRange), "range failure\n");
    EXPECT_STREQ(reasonText(kWrong), "wrong character\n");
    EXPECT_STREQ(reasonText(kEmpty), "cell empty\n");
    EXPECT_STREQ(reasonText(kOk), "range failure\n");  // before any check has failed
}

TEST(CellChecks, MarksAndBlanks) {
    // A leading blank makes the cell unmarked whatever follows, so " x" gives 0. A mark is exactly
    // one "x" or "X": even a trailing blank is a wrong character.
    expectCases({{"no text", noText(), kOk, 0},
                 {"empty text", text(""), kOk, 0},
                 {"leading blank", text(" x"), kOk, 0},
                 {"x", text("x"), kOk, 1},
                 {"X", text("X"), kOk, 1},
                 {"xx", text("xx"), kWrong},
                 {"x and blank", text("x "), kWrong},
                 {"number 1", number(1), kWrong}},
                markValue);
}

TEST(CellChecks, DeviceDigit) {
    // The first character alone decides. Text after the digit is accepted, but a blank before it
    // is not.
    EXPECT_EQ(deviceDigit("0"), 0);
    EXPECT_EQ(deviceDigit("3 station"), 3);
    EXPECT_EQ(deviceDigit("4"), -1);
    EXPECT_EQ(deviceDigit(" 1"), -1);
    EXPECT_EQ(deviceDigit(""), -1);
}

TEST(CellChecks, CheckNumberText) {
    // The check looks at characters, not at the number: "1.2.3" passes, while a minus sign fails.
    // With 20 sevens the letters begin at character 21 and go unnoticed; with 19 the "a" is
    // character 20 and is found.
    const std::pair<Cell, Reason> cases[] = {
        {number(5), kOk},
        {number(2.5), kOk},
        {text("1.2.3"), kOk},
        {text(std::string(20, '7') + "abc"), kOk},  // only 20 characters examined
        {text(std::string(19, '7') + "a"), kWrong},
        {text("12abc"), kWrong},
        {number(-3), kWrong},
        {number(1e20), kWrong},  // "1e+20"
        {text(""), kEmpty},
        {noText(), kEmpty},
    };
    for (const auto& [cell, reason] : cases)
        EXPECT_EQ(checkNumberText(cell), reason) << cell.text.value_or("(none)");
}

TEST(CellChecks, InputAndRelayNumbers) {
    // The second argument is the highest number allowed, 48 for inputs. Unlike checkNumberText,
    // this rule refuses a decimal point: 5.5 is a wrong character. A long row of digits must end
    // as a range failure and not overflow into a valid number.
    auto input = [](const Cell& cell) { return checkInputNumber(cell, 48); };
    expectCases({{"1", number(1), kOk, 1},
                 {"48", number(48), kOk, 48},
                 {"text 07", text("07"), kOk, 7},
                 {"49", number(49), kRange},
                 {"0", number(0), kRange},
                 {"many digits", text("99999999999999999999999"), kRange},
                 {"fraction", number(5.5), kWrong},
                 {"negative", number(-1), kWrong},
                 {"letters", text("5a"), kWrong},
                 {"empty", text(""), kEmpty},
                 {"no text", noText(), kEmpty}},
                input);
    // 41 would pass as an input but not as a relay, which shows that the limit comes from the
    // argument.
    auto relay = [](const Cell& cell) { return checkInputNumber(cell, 40); };
    expectCases({{"40", number(40), kOk, 40}, {"41", number(41), kRange}}, relay);
}

TEST(CellChecks, CheckRange) {
    // Fields 1 to 3 are ASDU, IOA and IEC type of ObjectField; 6, 9 and 10 match debounce time,
    // deflutter number and deflutter time of InputField. The IEC types have gaps, so both sides of
    // an edge are tested: 8 passes and 9 fails, 29 fails and 30 passes.
    const struct { int field; int64_t value; Reason reason; } cases[] = {
        {1, 0, kOk},        {1, 65535, kOk},    {1, 65536, kRange}, {1, -1, kRange},
        {2, 16777215, kOk}, {2, 16777216, kRange},
        {3, 0, kOk},  {3, 8, kOk},  {3, 9, kRange},  {3, 29, kRange}, {3, 30, kOk},
        {3, 33, kOk}, {3, 34, kRange}, {3, 45, kOk}, {3, 47, kOk}, {3, 48, kRange},
        {3, 58, kOk}, {3, 60, kOk}, {3, 61, kRange},
        {6, 1000, kOk}, {6, 1001, kRange}, {9, 255, kOk}, {9, 256, kRange},
        {10, 65535, kOk}, {10, 65536, kRange},
        {4, 99999999, kOk}, {4, -1, kRange},  // other fields: only negatives fail
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkRange(c.field, c.value), c.reason) << c.field << " " << c.value;
}

TEST(CellChecks, NumberColumns) {
    // Field 6 allows 0 to 1000. The fraction is cut, not rounded: 2.7 gives 2. NaN and 1e300 must
    // be refused before any conversion, as casting them to an integer is undefined in C++. A
    // negative number is a range failure here, whereas checkNumberText calls it a wrong character.
    auto debounce = [](const Cell& cell) { return numberValue(cell, 6); };
    expectCases({{"1000", number(1000), kOk, 1000},
                 {"fraction cut", number(2.7), kOk, 2},
                 {"text number", text("15"), kOk, 15},
                 {"1001", number(1001), kRange},
                 {"negative", number(-5), kRange},
                 {"huge", number(1e300), kRange},
                 {"NaN", Cell{"nan", std::nan("")}, kRange},
                 {"letters after digits", text("12abc"), kWrong},
                 {"letters only", text("abc"), kWrong},
                 {"exponent text", text("1e3"), kWrong},
                 {"empty", text(""), kEmpty},
                 {"no text", noText(), kEmpty}},
                debounce);
    // The same rule with field 9 shows that the upper limit depends on the field.
    auto flutter = [](const Cell& cell) { return numberValue(cell, 9); };
    expectCases({{"255", number(255), kOk, 255}, {"256", number(256), kRange}}, flutter);
}

TEST(CellChecks, IecType) {
    // An empty cell is allowed and means type 0, where numberValue reports it as empty. Other
    // cells must hold one of the types that checkRange accepts.
    expectCases({{"30", number(30), kOk, 30},
                 {"empty is 0", text(""), kOk, 0},
                 {"no text is 0", noText(), kOk, 0},
                 {"9", number(9), kRange},
                 {"negative", number(-1), kRange},
                 {"letters", text("M_SP"), kWrong},
                 {"digits and letters", text("30x"), kWrong}},
                iecTypeValue);
}

TEST(CellChecks, LinkCellFormat) {
    // Field 1, the ASDU, takes a plain number or two parts: "1-2" is 1 * 256 + 2 = 258. Texts of
    // up to 20 characters are read, so "1-" with 18 zeros gives 256, and a longer one is reported
    // as an empty cell.
    auto asdu = [](const Cell& cell) { return linkCellValue(cell, 1); };
    expectCases({{"1-2", text("1-2"), kOk, 258},
                 {"number", number(7), kOk, 7},
                 {"empty", text(""), kOk, 0},
                 {"no text", noText(), kOk, 0},
                 {"255-255", text("255-255"), kOk, 65535},
                 {"256-0", text("256-0"), kRange},
                 {"1-2-3 in ASDU", text("1-2-3"), kWrong},
                 {"negative", number(-3), kRange},
                 {"negative with separator", text("-1-2"), kRange},
                 {"fraction", number(1.5), kWrong},
                 {"letter", text("1a"), kWrong},
                 {"21 characters", text(std::string(21, '1')), kEmpty},
                 {"20 characters", text("1-" + std::string(18, '0')), kOk, 256}},
                asdu);
    // Field 2, the IOA, takes a plain number or exactly three parts: "1-2-3" is 1 * 65536 + 2 *
    // 256 + 3 = 66051. Two parts, which the ASDU accepts, are a wrong format here.
    auto ioa = [](const Cell& cell) { return linkCellValue(cell, 2); };
    expectCases({{"1-2-3", text("1-2-3"), kOk, 66051},
                 {"70000", number(70000), kOk, 70000},
                 {"16777215", number(16777215), kOk, 16777215},
                 {"16777216", number(16777216), kRange},
                 {"1-2 in IOA", text("1-2"), kWrong},
                 {"third separator", text("1-2-3-4"), kWrong}},
                ioa);
}

TEST(CellChecks, ResponseDelay) {
    // Up to 30 s the result is in milliseconds: 0.5 gives 500. Above that, or with a colon, it is
    // whole seconds plus 32768: 45 gives 32813, and "1:30" is 90 s, so 32858. Milliseconds end at
    // 30000, so the two forms cannot be confused. The seconds part may not exceed 59, and the
    // longest delay is 540 minutes. 0.29 must come out as 290, not 289.
    expectCases({{"0.5", number(0.5), kOk, 500},
                 {"0.29 exactly", number(0.29), kOk, 290},
                 {"text 0.29", text("0.29"), kOk, 290},
                 {"30 s as milliseconds", number(30), kOk, 30000},
                 {"45 s", number(45), kOk, 32813},
                 {"30.5 s cut to seconds", text("30.5"), kOk, 32798},
                 {"59 s", number(59), kOk, 32827},
                 {"1:30", text("1:30"), kOk, 32858},
                 {"0:0.5", text("0:0.5"), kOk, 32768},
                 {"540:00 is 32400 s", text("540:00"), kOk, 65168},
                 {"last colon counts", text("1:2:30"), kOk, 32858},
                 {"59.5", text("59.5"), kRange},
                 {"1:59.5", text("1:59.5"), kRange},
                 {"540:01", text("540:01"), kRange},
                 {"huge minutes", text("99999999999999999:1"), kRange},
                 {"letter", text("1s"), kWrong},
                 {"negative", number(-1), kWrong},
                 {"no text", noText(), kWrong},
                 {"empty", text(""), kEmpty}},
                responseDelayValue);
}

TEST(CellChecks, ClientLinkMask) {
    const std::string zeros(31, '0');
    // There are two notations. "#n" sets the single bit n - 1 for n from 1 to 32. Otherwise the
    // digits 0 and 1 are counted from position 0, separators are skipped, and a "1" sets the bit
    // of its position: "0,1;0-1" has ones at positions 1 and 3, hence 0b1010. Positions past 31
    // may hold zeros but no "1".
    const struct { std::string text; Reason reason; uint32_t mask; } cases[] = {
        {"1 0 1", kOk, 0b101},
        {"#3", kOk, 0b100},
        {"#32", kOk, 0x80000000u},
        {"0,1;0-1", kOk, 0b1010},
        {"1+1.1/1:1", kOk, 0b11111},
        {zeros + "1", kOk, 0x80000000u},   // position 31
        {zeros + "00", kOk, 0},            // a "0" at position 32 only counts
        {zeros + "01", kRange, 0},         // a "1" at position 32
        {"#0", kRange, 0},
        {"#33", kRange, 0},
        {"#", kRange, 0},
        {"#99999999999999999999", kRange, 0},
        {"12", kWrong, 0},
        {"1x", kWrong, 0},
    };
    for (const auto& c : cases) {
        CellValue got = clientLinkMask(c.text);
        EXPECT_EQ(got.failure, c.reason) << c.text;
        if (c.reason == kOk) {
            // The result is an int64_t. The cast brings it to the mask's own width, so that bit 31
            // compares as part of an unsigned number.
            EXPECT_EQ(static_cast<uint32_t>(got.value), c.mask) << c.text;
        }
    }
}

TEST(CellChecks, RelayInputAndPulseLength) {
    // "C" or "S" with 1 to 3 gives 40 plus the digit, so "S2" is 42, and "H" is 44, in either case
    // of the letter. These codes are reached by letter alone: the number 41 is a range failure.
    // Text after a plain number is ignored, and an empty cell counts as a wrong character.
    expectCases({{"S2", text("S2"), kOk, 42},
                 {"c1", text("c1"), kOk, 41},
                 {"s3", text("s3"), kOk, 43},
                 {"h", text("h"), kOk, 44},
                 {"H", text("H"), kOk, 44},
                 {"40", number(40), kOk, 40},
                 {"5 with text after", text("5 pump"), kOk, 5},
                 {"41", number(41), kRange},
                 {"0", number(0), kRange},
                 {"C4", text("C4"), kRange},
                 {"C alone", text("C"), kRange},
                 {"no text", noText(), kWrong},
                 {"empty", text(""), kWrong},
                 {"negative", number(-1), kWrong},
                 {"other letter", text("A1"), kWrong}},
                relayInputValue);
    // Both ends, 10 and 10000, are allowed. An empty or missing text is a range failure and not an
    // empty cell, and letters after the digits are refused, unlike in the relay input above.
    expectCases({{"10", number(10), kOk, 10},
                 {"10000", number(10000), kOk, 10000},
                 {"9", number(9), kRange},
                 {"10001", number(10001), kRange},
                 {"empty", text(""), kRange},
                 {"no text", noText(), kRange},
                 {"letters after digits", text("100ms"), kWrong}},
                pulseLengthValue);
}

TEST(CellChecks, CutTextCountsCharactersNotBytes) {
    // 39 characters in 48 bytes: kept whole, and cut at 39 with one more.
    const std::string name = "Öl-Überdruck Süd Kühlwasser €-Zähler ÄÖ";
    // The cut must fall between characters, so a multi-byte one is kept whole or dropped whole. In
    // broken text a character takes at most four bytes: "b" keeps three of the 100 continuation
    // bytes, and 200 of them alone are cut to 4 * 39 = 156. The result is thus bounded in bytes
    // for bad input too.
    const struct {
        std::string text, kept;
    } cases[] = {
        {"short", "short"},
        {std::string(45, 'a'), std::string(39, 'a')},
        {name, name},
        {name + "Ü", name},
        {name + "x", name},
        // Multi-byte characters on both sides of the cut.
        {std::string(38, 'a') + "üb", std::string(38, 'a') + "ü"},
        {std::string(38, 'a') + "b€", std::string(38, 'a') + "b"},
        {std::string(38, 'a') + "€€", std::string(38, 'a') + "€"},
        {std::string(38, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         std::string(38, 'a') + "\xF0\x9F\x98\x80"},
        {std::string(39, 'a') + "ü", std::string(39, 'a')},
        // Broken texts: a run of continuation bytes is no single character.
        {std::string(38, 'a') + "b" + std::string(100, '\x80'), std::string(38, 'a') + "b\x80\x80\x80"},
        {std::string(200, '\x80'), std::string(4 * 39, '\x80')},
    };
    // 39 is the value of kSignalNameLimit.
    for (const auto& c : cases) EXPECT_EQ(cutText(c.text, 39), c.kept) << c.text;
}

}  // namespace
