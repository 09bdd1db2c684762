// The input sheet: its first pass, the input columns and the error lines.
#include <gtest/gtest.h>

#include <map>

#include "sheetconvert/tests/signal_list_fixture.h"

namespace {

using nlohmann::json;

// The tests write input sheets cell by cell, run walk over them and check the input tables, the
// printed column numbers and the error file. A first pass over the rows marks devices and inputs
// as used and reports bad numbers; then the columns are read one after another from left to right,
// each going through the rows again. A bad cell therefore ends just its own column, while a header
// cell spanning several rows ends the whole walk. This list holds the header texts with their line
// breaks, since headers must match as whole texts. Its order is tied to the column constants
// below.
const std::vector<std::string> kInputHeaders = {
    "signal\nname1",       "signal\nname2",       "operation",          "normally\nclosed",
    "debounce\ntime",      "response\ndelay",     "edge\nrising",       "edge\nfalling",
    "deflutter\nnumber",   "deflutter\ntime",     "collective\nreport1", "collective\nreport2",
    "collective\nreport3", "horn\nnot active",    "horn\nlocked",       "horn\nnot locked",
    "input\nphysical",     "interface",           "display",            "logic",
    "activ",
};
// Columns of the headers above, from column D.
enum : int {
    // The constants count on from column D in the same order as kInputHeaders, which is written
    // from kName1 onwards. Inserting or moving a name in one list without the other puts cells
    // under the wrong header.
    kName1 = 3, kName2, kOperation, kClosed, kDebounce, kDelay, kRising, kFalling,
    kFlutterCount, kFlutterTime, kReport1, kReport2, kReport3, kHornOff, kHornLocked,
    kHornUnlocked, kPhysical, kInterface, kDisplay, kLogic, kActive,
};

// Three rows cover the value forms each column takes: numbers, numeric texts, a formula with its
// result, marks and missing cells. The four number columns are filled in each row because they
// reject blanks. The device text "1 station" counts as device 1.
TEST_F(SignalListTest, InputColumnsFillTheInputTables) {
    // 43 characters in 46 bytes: 39 characters stay.
    const std::string longName = "Kühlwasserpumpen Nord, Überlast-Auslösung 3";
    SheetSpec input("KVO_Input");
    input.headers(kName1, kInputHeaders)
        .row(2, "0", 1,
             {{kName1, "Pump\nfailure"}, {kName2, longName}, {kOperation, "x"},
              {kClosed, ""}, {kDebounce, 1000}, {kDelay, 0.5}, {kRising, "x"},
              {kFalling, "X"}, {kFlutterCount, 255}, {kFlutterTime, "65535"},
              {kReport2, "x"}, {kHornLocked, "x"}, {kHornUnlocked, "x"}, {kDisplay, "x"},
              {kActive, "x"}})
        .row(3, "1 station", 5.0,
             {{kName1, 42}, {kDebounce, 12.9}, {kDelay, "1:30"}, {kFalling, "x"},
              {kFlutterCount, {{"formula", "2*3"}, {"result", 6}}},
              {kFlutterTime, 0}, {kHornOff, "x"}, {kPhysical, "x"}, {kLogic, "x"}})
        .row(4, "3", 48, {{kDebounce, 0}, {kDelay, 45}, {kFlutterCount, 0}, {kFlutterTime, 1}});
    ASSERT_EQ(walk({input}), 0) << err_;

    const SignalTables& t = tables();
    // No row names device 2, so it stays unused between devices 1 and 3.
    EXPECT_EQ(t.deviceInUse, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(t.inputInUse[0][1] && t.inputInUse[1][5] && t.inputInUse[3][48]);
    EXPECT_FALSE(t.inputInUse[0][2]);

    EXPECT_EQ(t.signalName1[0][1], "Pump\nfailure");
    // The cut counts characters, not bytes: the kept text has 39 characters but 42 bytes, as its
    // three umlauts take two bytes each in UTF-8. A cut by bytes would shorten the name or split
    // an umlaut.
    EXPECT_EQ(t.signalName2[0][1], "Kühlwasserpumpen Nord, Überlast-Auslösu");
    // A number in a name column is kept as its text. The second name has no cell in this row and
    // stays empty.
    EXPECT_EQ(t.signalName1[1][5], "42");
    EXPECT_EQ(t.signalName2[1][5], "");

    const auto& first = t.inputProperties[0][1];
    EXPECT_EQ(first[kInputOperation], 1);
    EXPECT_EQ(first[kInputNormallyClosed], 0);
    EXPECT_EQ(first[kInputDebounceTime], 1000);
    // Short delays are stored in thousandths: 0.5 becomes 500.
    EXPECT_EQ(first[kInputResponseDelay], 500);
    EXPECT_EQ(first[kInputEdge], 3);  // rising and falling
    EXPECT_EQ(first[kInputDeflutterNumber], 255);
    EXPECT_EQ(first[kInputDeflutterTime], 65535);
    EXPECT_EQ(first[kInputCollectiveReport1], 0);
    EXPECT_EQ(first[kInputCollectiveReport2], 1);
    EXPECT_EQ(first[kInputHorn], 2);  // "not locked" stands right of "locked"
    // Several columns set this one field, and the last marked column wins. In the second row the
    // logic column stands right of the physical one, so the type there is 4.
    EXPECT_EQ(first[kInputType], 2);
    EXPECT_EQ(first[kInputActive], 1);

    const auto& second = t.inputProperties[1][5];
    // Fractions are cut off: 12.9 becomes 12.
    EXPECT_EQ(second[kInputDebounceTime], 12);
    // Longer delays are stored in whole units with bit 15 set. "1:30" is 1 * 60 + 30 = 90, and
    // 32768 + 90 = 32858.
    EXPECT_EQ(second[kInputResponseDelay], 32858);
    // Falling alone gives 2, and both edges give 3 in the first row, so the two edge columns add
    // their bits to one field.
    EXPECT_EQ(second[kInputEdge], 2);
    // The result of the formula cell is read, not its text.
    EXPECT_EQ(second[kInputDeflutterNumber], 6);
    EXPECT_EQ(second[kInputHorn], 0);
    EXPECT_EQ(second[kInputType], 4);
    // The plain number 45 takes the same long form as a minute text: 32768 + 45 = 32813.
    EXPECT_EQ(t.inputProperties[3][48][kInputResponseDelay], 32813);

    for (int field = 2; field <= 16; ++field) EXPECT_TRUE(t.inputColumnSeen[field]) << field;
    EXPECT_FALSE(errorFileExists());
    // Fields 2 and 3 are the two signal names; each line is 10 characters long with its line
    // break.
    EXPECT_EQ(out_.substr(0, 20), "Spalte: 2\nSpalte: 3\n");
}

// A number keeps its value whatever date or time format its cell carries:
// each row below holds one case, the formatted cell in the case's column.
TEST_F(SignalListTest, FormattedNumbersCountAsTheNumberItself) {
    const char* const kDate = "DD.MM.YYYY";
    const char* const kTime = "hh:mm:ss";
    const char* const kDateTime = "DD.MM.YYYY hh:mm";
    // The IEC type column is appended right after the last input column, so it does not disturb
    // the positions of kInputHeaders.
    constexpr int kIecType = kActive + 1;
    // The value 2.5 is tested with a time format, a date format and none, and must give 2500 in
    // all three. 46374.4375 looks like a date with a time of day but must arrive as 46374, and
    // 0.4375 as a delay must be cut to 437.
    const struct {
        const char* format;  // nullptr: no format
        double value;
        int column;          // kIecType: the undelayed IEC type of the row's channel
        int64_t expected;
    } cases[] = {
        {kTime, 2.5, kDelay, 2500},
        {kDate, 2.5, kDelay, 2500},
        {nullptr, 2.5, kDelay, 2500},
        {kDate, 0.4375, kDelay, 437},
        {kDateTime, 45, kDelay, 32813},
        {kDate, 46374.4375, kFlutterTime, 46374},
        {kTime, 46374.4375, kFlutterTime, 46374},
        {kDateTime, 46374.4375, kFlutterTime, 46374},
        {kTime, 12.9, kDebounce, 12},
        {kDate, 0.29, kDebounce, 0},
        {kTime, 7, kFlutterCount, 7},
        {kTime, 30.5, kIecType, 30},
        {kDate, 5, 2, 5},  // the input number in column C
    };
    SheetSpec input("KVO_Input");
    input.headers(kName1, kInputHeaders).header(kIecType, "undelayed\nIEC_Typ");
    // The format key is added only when a case has one, so the plain case tests a cell without any
    // format.
    auto valueCell = [](double value, const char* format) {
        json cell = {{"v", value}};
        if (format) cell["format"] = format;
        return cell;
    };
    int row = 2;
    for (const auto& c : cases) {
        // The number columns fail on empty cells: every row fills them.
        std::map<int, json> cells;
        for (int column : {kDebounce, kDelay, kFlutterCount, kFlutterTime})
            cells[column] = valueCell(1, nullptr);
        // This has to follow the filling loop, because for the delay, debounce and deflutter cases
        // it replaces the filler value 1 with the value under test.
        cells[c.column] = valueCell(c.value, c.format);
        // Column C's case stands in device 1, clear of the other rows' inputs.
        input.put(row, 1, c.column == 2 ? "1" : "0");
        // Row 2 gets input 1, row 3 input 2 and so on, one input per case. In the column C case
        // the tested cell itself supplies the input number, so nothing is put there beforehand.
        if (c.column != 2) input.put(row, 2, row - 1);
        for (const auto& [column, cell] : cells) input.putCell(row, column, cell);
        ++row;
    }
    ASSERT_EQ(walk({input}), 0) << err_;
    EXPECT_FALSE(errorFileExists()) << errorFile();

    // Maps a sheet column to its table field. Column C and the IEC type have no entry because they
    // are checked in branches of their own; any further column used in the cases needs one here,
    // or at throws.
    const std::map<int, int> fieldOf = {{kDelay, kInputResponseDelay},
                                        {kFlutterTime, kInputDeflutterTime},
                                        {kDebounce, kInputDebounceTime},
                                        {kFlutterCount, kInputDeflutterNumber}};
    // Repeats the numbering used when the rows were written, so it must advance once per case
    // whatever branch is taken. For device 0 the channel equals the input number, which is why it
    // also indexes serverObjects.
    int number = 1;
    for (const auto& c : cases) {
        const std::string what = std::string(c.format ? c.format : "none") + " " +
                                 std::to_string(c.value) + " column " + std::to_string(c.column);
        if (c.column == 2) EXPECT_TRUE(tables().inputInUse[1][c.expected]) << what;
        else if (c.column == kIecType)
            EXPECT_EQ(tables().serverObjects[number][kKindUndelayed][kObjectIecType], c.expected)
                << what;
        else EXPECT_EQ(tables().inputProperties[0][number][fieldOf.at(c.column)], c.expected) << what;
        ++number;
    }
}

// The horn and type columns are present but hold no mark, so their fields do not count as seen.
// Operation and edge count by their headers alone. The number columns are filled because a blank
// there is an error.
TEST_F(SignalListTest, ChoiceColumnsCountAsSeenOnlyWithAMark) {
    SheetSpec input("KVO_Input");
    input.headers(kName1, kInputHeaders).row(2, "0", 1, {{kDebounce, 1}, {kDelay, 1},
                                                         {kFlutterCount, 1}, {kFlutterTime, 1}});
    ASSERT_EQ(walk({input}), 0);
    EXPECT_FALSE(tables().inputColumnSeen[kInputHorn]);
    EXPECT_FALSE(tables().inputColumnSeen[kInputType]);
    EXPECT_TRUE(tables().inputColumnSeen[kInputOperation]);
    EXPECT_TRUE(tables().inputColumnSeen[kInputEdge]);
}

// One row holds a different text in D, E, G and H while the two headers move around. With name1
// over E and name2 over G, the text in E lands in the second name and the first stays empty, yet
// both fields count as seen.
TEST_F(SignalListTest, SignalNamesComeOnlyFromColumnsDAndE) {
    // The header marks its own field as seen; the column it stands in picks
    // the name: D the first, E the second, any other column none.
    const struct {
        int name1Column, name2Column;
        const char *name1, *name2;
    } cases[] = {
        {6, 7, "", ""},           // G and H: names only seen
        {4, 3, "in D", "in E"},   // the headers crossed over D and E
        {4, 6, "", "in E"},       // name1 in E fills the second name
        {6, 3, "in D", ""},       // name2 in D fills the first name
    };
    for (const auto& c : cases) {
        SheetSpec input("KVO_Input");
        input.header(c.name1Column, "signal\nname1").header(c.name2Column, "signal\nname2")
            .row(2, "0", 1, {{3, "in D"}, {4, "in E"}, {6, "in G"}, {7, "in H"}});
        tables_ = std::make_unique<SignalTables>();
        ASSERT_EQ(walk({input}), 0);
        EXPECT_TRUE(tables().inputColumnSeen[kInputSignalName1]);
        EXPECT_TRUE(tables().inputColumnSeen[kInputSignalName2]);
        EXPECT_EQ(tables().signalName1[0][1], c.name1) << c.name1Column << "," << c.name2Column;
        EXPECT_EQ(tables().signalName2[0][1], c.name2) << c.name1Column << "," << c.name2Column;
    }
}

TEST_F(SignalListTest, BadCellsWriteTheirColumnsMessage) {
    // The number 7 is within the range of each number column in the table, so one good value
    // serves them all.
    const json mark = "x", number = 7;
    // The values probe the rules from both sides: 1001 is one above the accepted debounce time of
    // 1000, and -1 is below the accepted 0. A date cell is checked by its day number. A blank is
    // an error in the number columns, unlike in the mark columns, and a mark must be a single x.
    const struct {
        const char* header;
        json good;  // row 2 and row 4
        json bad;   // row 3
        const char* line;
    } cases[] = {
        {"operation", mark, "y", "Row: 4 column: operation reason: wrong character\n"},
        {"normally\nclosed", mark, 1, "Row: 4 column: normally closed reason: wrong character\n"},
        {"debounce\ntime", number, 1001, "Row: 4 column: debounce time reason: range failure\n"},
        {"debounce\ntime", number, json{{"blank", true}},
         "Row: 4 column: debounce time reason: cell empty\n"},
        {"debounce\ntime", number, json{{"date", "2020-01-02"}},  // 43832
         "Row: 4 column: debounce time reason: range failure\n"},
        {"deflutter\nnumber", number, "12abc",
         "Row: 4 column: deflutter number reason: wrong character\n"},
        {"deflutter\ntime", number, -1, "Row: 4 column: deflutter time reason: range failure\n"},
        {"response\ndelay", number, 59.5, "Row: 4 column: response delay reason: range failure\n"},
        {"response\ndelay", number, "1s", "Row: 4 column: response delay reason: wrong character\n"},
        {"response\ndelay", number, json{{"blank", true}},
         "Row: 4 column: response delay reason: cell empty\n"},
        {"edge\nfalling", mark, "xx", "Row: 4 column: edge falling reason: wrong character\n"},
        {"horn\nnot locked", mark, "yes", "Row: 4 column: horn not locked reason: wrong character\n"},
        {"activ", mark, "o", "Row: 4 column: activ reason: wrong character\n"},
    };
    // The bad cell stands between two good rows, so the message must name row 4 and nothing else
    // may be written. The whole error file is compared, which also catches lines carried over from
    // the case before.
    for (const auto& c : cases) {
        SheetSpec input("KVO_Input");
        input.header(5, c.header)
            .row(2, "0", 1, {{5, c.good}})
            .row(3, "0", 2, {{5, c.bad}})
            .row(4, "0", 3, {{5, c.good}});
        tables_ = std::make_unique<SignalTables>();
        walk({input});
        EXPECT_EQ(errorFile(), c.line) << c.header;
    }
}

// The word "ten" stops the debounce column in row 3. The value 30 below it is not stored, although
// it would be valid, but the next column starts again from its first row and reads all three.
TEST_F(SignalListTest, AFailingCellEndsItsColumnOnly) {
    SheetSpec input("KVO_Input");
    input.headers(5, {"debounce\ntime", "deflutter\nnumber"})
        .row(2, "0", 1, {{5, 10}, {6, 1}})
        .row(3, "0", 2, {{5, "ten"}, {6, 2}})
        .row(4, "0", 3, {{5, 30}, {6, 3}});
    walk({input});
    EXPECT_EQ(errorFile(), "Row: 4 column: debounce time reason: wrong character\n");
    const auto& p = tables().inputProperties[0];
    EXPECT_EQ(p[1][kInputDebounceTime], 10);
    EXPECT_EQ(p[3][kInputDebounceTime], 0);  // after the failing row
    EXPECT_EQ(p[3][kInputDeflutterNumber], 3);
}

// Faults in the row's own numbers are treated differently. A bad input number skips the row and is
// reported once, by the first pass. A device text without a number, or a blank one, skips the row
// silently. A device number out of range is reported by the first pass and again by each column.
TEST_F(SignalListTest, DeviceAndInputNumberErrors) {
    SheetSpec input("KVO_Input");
    input.headers(5, {"operation", "activ"})
        .row(2, "0", 49, {{5, "bad"}})    // input out of range: skipped by every column
        .row(3, "0", "", {{5, "bad"}})
        .row(4, "1", "5a")
        .row(5, " unused", 1, {{5, "bad"}})
        .putCell(6, 1, json{{"blank", true}})  // a pre-drawn empty row
        .put(6, 5, "bad")
        .row(7, "4", 1, {{5, "x"}})
        .row(8, "2", 7, {{5, "x"}});
    walk({input});
    // The "bad" marks stand in skipped rows, so no operation message appears between these lines.
    // That shows that the columns leave such rows out before looking at the cell.
    EXPECT_EQ(errorFile(),
              "Row: 3 column: input number reason: range failure\n"
              "Row: 4 column: input number reason: cell empty\n"
              "Row: 5 column: input number reason: wrong character\n"
              "Row: 8 column: device number reason: range failure\n"  // ends the first pass
              "Row: 8 column: device number reason: range failure\n"  // operation
              "Row: 8 column: device number reason: range failure\n"); // activ
    // The first pass stopped before row 9; the columns still read it.
    EXPECT_FALSE(tables().deviceInUse[2]);
    EXPECT_FALSE(tables().inputInUse[2][7]);
    EXPECT_EQ(tables().inputProperties[2][7][kInputOperation], 1);
    // Device 1 appears only in the row with the input number "5a". The device is marked before the
    // input number is rejected.
    EXPECT_TRUE(tables().deviceInUse[1]);
}

// A trailing blank or a capital letter makes a header a different text, and the hidden column is
// passed over although its header matches. Each of these three columns holds a bad cell that would
// create the error file if it were read.
TEST_F(SignalListTest, HeadersMatchWholeTextsAndSkipHiddenColumns) {
    SheetSpec input("KVO_Input");
    input.header(5, "operation ").header(6, "Operation").header(7, "operation")
        .header(8, "activ").hideColumn(8)
        .row(2, "0", 1, {{5, "bad"}, {6, "bad"}, {7, "x"}, {8, "bad"}});
    ASSERT_EQ(walk({input}), 0);
    EXPECT_EQ(out_, "Spalte: 4\n");
    EXPECT_EQ(tables().inputProperties[0][1][kInputOperation], 1);
    EXPECT_FALSE(errorFileExists());
}

// The header in E covers rows 1 and 2, so it reaches into the data area. Columns left of it are
// already stored when the walk stops; the debounce column to its right is not read, so its bad
// cell leaves no message.
TEST_F(SignalListTest, AHeaderSpanningRowsEndsTheWalk) {
    SheetSpec input("KVO_Input");
    input.header(3, "operation").merge(1, 2, 4, 4, "activ").header(6, "debounce\ntime")
        .row(3, "0", 1, {{3, "x"}, {6, "bad"}})
        .row(4, "7", 1);
    SheetSpec relays("KVO_Relay");
    relays.row(2, "2", 1);
    // The return value 1 marks the aborted walk. The output names the place as column 4, row 1,
    // both counted from 0, followed by the number of rows spanned.
    EXPECT_EQ(walk({input, relays}), 1);
    EXPECT_EQ(out_, "Spalte: 4\n4,1: rowspan=2");
    EXPECT_EQ(tables().inputProperties[0][1][kInputOperation], 1);
    EXPECT_FALSE(tables().deviceInUse[2]);  // the relay sheet was never read
    // The error file keeps what was written so far.
    EXPECT_EQ(errorFile(), "Row: 5 column: device number reason: range failure\n"
                           "Row: 5 column: device number reason: range failure\n");
}

// The span alone ends the walk, even where the header has no text to match. The valid "activ"
// column to its right therefore stays unread.
TEST_F(SignalListTest, AnEmptyHeaderSpanningRowsEndsTheWalkToo) {
    SheetSpec input("KVO_Input");
    input.header(3, "operation").merge(1, 2, 4, 4, "").header(5, "activ")
        .row(3, "0", 1, {{3, "x"}, {5, "x"}});
    EXPECT_EQ(walk({input}), 1);
    EXPECT_EQ(out_, "Spalte: 4\n4,1: rowspan=2");
    EXPECT_EQ(tables().inputProperties[0][1][kInputActive], 0);
}

// A span that starts above the header row and reaches into it does not end the walk, unlike one
// that starts in the header row. A header merged across E and F counts for E alone, so the bad
// cell in F is not read.
TEST_F(SignalListTest, MergedTitlesAboveTheHeadersAreSkipped) {
    SheetSpec input("KVO_Input");
    input.merge(0, 1, 3, 3, "title over two rows").merge(1, 1, 4, 5, "operation")
        .row(2, "0", 1, {{4, "x"}, {5, "bad"}});
    ASSERT_EQ(walk({input}), 0);
    EXPECT_EQ(out_, "Spalte: 4\n");  // the covered half of the header is hidden
    EXPECT_EQ(tables().inputProperties[0][1][kInputOperation], 1);
}

}  // namespace
