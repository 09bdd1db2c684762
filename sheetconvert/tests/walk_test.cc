// The walk as a whole: the collective sheet, sheet order, the walk's files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sheetconvert/signal_list.h"
#include "sheetconvert/tests/signal_list_fixture.h"

namespace {

using nlohmann::json;

// Headers E1 to E12 in columns D to O.
SheetSpec collectiveSheet() {
    SheetSpec sheet("KVO_Collective");
    for (int k = 1; k <= 12; ++k) sheet.header(2 + k, "E" + std::to_string(k));
    return sheet;
}

TEST_F(SignalListTest, CollectiveRowsGiveTheTextsOfTheirLogicObjects) {
    SheetSpec sheet = collectiveSheet();
    sheet.put(2, 0, 3).row(2, "1", 5, {{4, "x"}, {12, "X"}, {5, "y"}, {6, "xx"}})
        .put(3, 0, 4).row(3, "0", 7)                                  // no marks
        .put(4, 0, 5).row(4, "0", 1, {{3, "x"}})
        .put(5, 0, 5).row(5, "2", 2)                                  // replaces object 5's text
        .put(6, 0, 17).row(6, "0", 1, {{3, "x"}})                     // no object 17
        .put(7, 0, 0).row(7, "0", 1, {{3, "x"}})
        .row(8, "0", 1, {{3, "x"}})                                   // no object number
        .put(9, 0, 6).row(9, "4", 1, {{3, "x"}})                      // no device 4
        .put(10, 0, 7.9).row(10, "3", 48, {{8, "x"}, {9, "x"}})
        .put(11, 0, 8).row(11, "0", 1, {{7, "x"}}).hideColumn(7);     // a hidden column
    ASSERT_EQ(walk({sheet}), 0);

    const SignalTables& t = tables();
    // The text opens with device * 48 + number, here 1 * 48 + 5 = 53, followed by the ordinals of
    // the marked columns. Columns 4 and 12 are E2 and E10; "x" and "X" both count as marks, "y"
    // and "xx" do not.
    EXPECT_EQ(t.collectiveText[3], "53|2|10");
    EXPECT_EQ(t.collectiveText[4], "7");
    EXPECT_FALSE(t.logicObjectInUse[4]);
    // Row 5 replaces the text with 2 * 48 + 2 = 98 and has no marks, but the in-use flag that row
    // 4 set remains.
    EXPECT_EQ(t.collectiveText[5], "98");
    EXPECT_TRUE(t.logicObjectInUse[5]);  // from the earlier row
    // The object number 7.9 is cut down to 7, and 3 * 48 + 48 gives 192.
    EXPECT_EQ(t.collectiveText[7], "192|6|7");
    // The only mark sits in a hidden column, so it adds no ordinal and does not put object 8 in
    // use.
    EXPECT_EQ(t.collectiveText[8], "1");
    EXPECT_FALSE(t.logicObjectInUse[8]);
    EXPECT_EQ(t.collectiveText[6], "");
    EXPECT_EQ(t.collectiveText[0], "");
    // Rows above also name devices 1, 2 and 3: a collective row does not put its device in use.
    EXPECT_EQ(t.deviceInUse, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(out_, "Sammel Tabelle: \n");
    EXPECT_FALSE(errorFileExists());
}

TEST_F(SignalListTest, CollectiveTextsStopBeforeTheirLimit) {
    // Ordinals 1 to 300: "1|" + "1|2|...|300" would be far beyond 699.
    SheetSpec sheet("KVO_Collective");
    sheet.put(2, 0, 1).row(2, "0", 1);
    for (int k = 1; k <= 250; ++k) sheet.header(2 + k, "E" + std::to_string(k)).put(2, 2 + k, "x");
    ASSERT_EQ(walk({sheet}), 0);
    const std::string& text = tables().collectiveText[1];
    EXPECT_LE(text.size(), 699u);
    // Whole ordinals only, and no room left for the next one.
    std::string expected = "1";
    int k = 1;
    // Ordinals 1 to 9 bring the text to 19 characters, 10 to 99 to 289, and 100 to 201 to 697.
    // Adding "|202" would make 701, so the loop ends with k at 202.
    for (; expected.size() + 1 + std::to_string(k).size() <= 699; ++k)
        expected += "|" + std::to_string(k);
    EXPECT_EQ(text, expected);
    // Shows that the limit ended the text: at 250 the sheet's marks could have run out first.
    EXPECT_LT(k, 250);
}

TEST_F(SignalListTest, SheetOrderDoesNotChangeTheTables) {
    SheetSpec collective = collectiveSheet();
    collective.put(2, 0, 2).row(2, "1", 3, {{3, "x"}});
    SheetSpec input("KVO_Input");
    input.headers(3, {"signal\nname1", "operation"}).row(2, "1", 3, {{3, "Tank"}, {4, "x"}});
    SheetSpec other("Notes");
    other.row(2, "2", 1);

    ASSERT_EQ(walk({collective, other, input}), 0);
    // This has to be a copy, because the next line destroys the tables that tables() refers to.
    // The fresh tables keep the second walk from inheriting values of the first.
    SignalTables first = tables();
    tables_ = std::make_unique<SignalTables>();
    ASSERT_EQ(walk({input, collective}), 0);
    const SignalTables& second = tables();

    EXPECT_EQ(first.deviceInUse, second.deviceInUse);
    // Device 0 is in use although no row names it; device 2, named only on the Notes sheet, is
    // not.
    EXPECT_EQ(first.deviceInUse, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(first.collectiveText, second.collectiveText);
    EXPECT_EQ(first.collectiveText[2], "51|1");
    EXPECT_EQ(first.signalName1[1][3], "Tank");
    EXPECT_EQ(first.signalName1, second.signalName1);
    EXPECT_EQ(first.inputProperties, second.inputProperties);
}

TEST_F(SignalListTest, TheTraceLogHoldsOneLinePerSheet) {
    SheetSpec input("KVO_Input");
    input.row(2, "0", 1);
    // If the walk appended to an existing log, this line would raise the count below to three.
    std::ofstream(tmpFile("excelParse.log")) << "left from an earlier run\n";
    ASSERT_EQ(walk({input, SheetSpec("Notes")}), 0);
    std::istringstream log(readFile(tmpFile("excelParse.log")));
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) ++lines;
    EXPECT_EQ(lines, 2) << readFile(tmpFile("excelParse.log"));
    EXPECT_NE(readFile(tmpFile("excelParse.log")).find("KVO_Input"), std::string::npos);
}

TEST_F(SignalListTest, AWorkbookThatCannotBeOpenedLeavesAnEmptyErrorFile) {
    std::ofstream(dir_.file("KVO/tmp/fileupload.tmp")) << "not a workbook";
    EXPECT_EQ(walkFile(dir_.file("KVO/tmp/fileupload.tmp")), 1);
    EXPECT_TRUE(errorFileExists());
    EXPECT_EQ(errorFile(), "");
    EXPECT_EQ(err_.rfind("Sheetmorph: cannot open the workbook ", 0), 0u) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1);
    EXPECT_EQ(out_, "");

    EXPECT_EQ(walkFile(dir_.file("KVO/tmp/missing.xls")), 1);
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1);
}

TEST_F(SignalListTest, AMissingTmpDirectoryReadsNothing) {
    SheetSpec input("KVO_Input");
    input.row(2, "0", 1);
    // The workbook lies outside KVO/tmp, since rmdir removes only an empty directory.
    std::string path = makeWorkbookFile({input});
    ASSERT_EQ(::rmdir(dir_.file("KVO/tmp").c_str()), 0);
    EXPECT_EQ(walkFile(path), 1);
    // A completed walk leaves device 0 in use, so false here shows that the walk stopped before
    // filling the tables.
    EXPECT_FALSE(tables().deviceInUse[0]);
    EXPECT_NE(err_.find("excelParse.log"), std::string::npos) << err_;
}

TEST_F(SignalListTest, AnErrorFileStaysOnlyWithErrors) {
    SheetSpec input("KVO_Input");
    input.row(2, "0", 1);
    ASSERT_EQ(walk({input}), 0);
    EXPECT_FALSE(errorFileExists());
    input.row(3, "0", 0);
    ASSERT_EQ(walk({input}), 0);
    // Row index 3 is reported as 4, counted from one. The rejected number 0 goes to the error
    // file, while the walk itself still returns 0.
    EXPECT_EQ(errorFile(), "Row: 4 column: input number reason: range failure\n");
}

}  // namespace
