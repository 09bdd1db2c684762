// Broken and crafted files: each is a workbook that cannot be opened, or a
// workbook whose areas are clipped to its sheet, never a crash or a hang.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "sheetconvert/workbook/biff_scan.h"
#include "sheetconvert/workbook/sheet_builder.h"
#include "sheetconvert/workbook/testing/workbook_files.h"
#include "sheetconvert/workbook/workbook.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string record(uint16_t type, const std::string& body) {
    return u16(type) + u16(static_cast<uint16_t>(body.size())) + body;
}

// Hand-made workbook streams: the globals' start and end, a sheet entry, and
// a stream of one worksheet "S" whose records are `body`.
const std::string kGlobalsBof = record(0x0809, u16(0x0600) + u16(0x0005) + std::string(12, '\0'));
const std::string kSheetBof = record(0x0809, u16(0x0600) + u16(0x0010) + std::string(12, '\0'));
const std::string kEof = record(0x000A, "");
std::string sheetEntry(uint32_t offset) {
    return record(0x0085, u32(offset) + '\0' + '\0' + '\x01' + '\0' + "S");
}
std::string streamWithSheet(const std::string& body) {
    std::string globals = kGlobalsBof + sheetEntry(0) + kEof;
    return kGlobalsBof + sheetEntry(static_cast<uint32_t>(globals.size())) + kEof + kSheetBof +
           body + kEof;
}

// Puts `bytes` at `offset` into the body of the one record that begins with
// `header` (type and length, little-endian).
void patchRecord(std::string& file, const std::string& header, std::size_t offset,
                 const std::string& bytes) {
    std::size_t at = file.find(header);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(file.find(header, at + 1), std::string::npos) << "record is not unique";
    file.replace(at + 4 + offset, bytes.size(), bytes);
}

class CraftedFileTest : public ::testing::Test {
protected:
    // A small real workbook: a merged area, a hidden column, a few cells.
    std::string realFile() {
        std::string path = makeWorkbook(dir_, "real.xls", R"({"sheets": [{"name": "S",
            "hiddenColumns": [2], "merged": [[1, 2, 0, 1, "m"]],
            "cells": [{"r": 4, "c": 3, "v": "end"}, {"r": 0, "c": 0, "formula": "\"abc\"", "result": "abc"}]}]})");
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<Workbook> openBytes(const std::string& bytes, std::string& why) {
        std::string path = dir_.file("crafted.xls");
        writeFile(path, bytes);
        return openWorkbook(path, why);
    }
    TempDirectory dir_;
};

TEST_F(CraftedFileTest, BrokenFilesCannotBeOpened) {
    const std::string real = realFile();
    const std::string merged = u16(0x00E5) + u16(10);
    const std::string mulBlankHeader = u16(0x00BE);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty file", ""},
        {"text file", "KVO_Input;0;1\r\n"},
        {"header only", real.substr(0, 512)},
        {"cut in the middle", real.substr(0, real.size() / 2)},
    };
    // Every FAT entry pointing at itself: every chain is a cycle.
    {
        std::string cyclic = real;
        uint32_t fatSector = static_cast<uint8_t>(real[0x4C]) | static_cast<uint8_t>(real[0x4D]) << 8;
        for (uint32_t i = 0; i < 128; ++i) cyclic.replace((fatSector + 1) * 512 + i * 4, 4, u32(i));
        cases.push_back({"cyclic chains", cyclic});
    }
    // The workbook stream's directory name changed.
    {
        std::string renamed = real;
        std::string name = u16('W') + u16('o') + u16('r') + u16('k');
        std::size_t at = renamed.find(name);
        ASSERT_NE(at, std::string::npos);
        renamed[at] = 'X';
        cases.push_back({"no workbook stream", renamed});
    }
    // The root entry's name longer than the name field.
    {
        std::string longName = real;
        uint32_t directory = static_cast<uint8_t>(real[0x30]) | static_cast<uint8_t>(real[0x31]) << 8;
        longName.replace((directory + 1) * 512 + 64, 2, u16(0x2F00));
        cases.push_back({"directory name beyond its field", longName});
    }
    // A directory sector number beyond the file.
    {
        std::string far = real;
        far.replace(0x30, 4, u32(0x00FFFFF0));
        cases.push_back({"directory beyond the file", far});
    }
    // The merged-cells record claims more areas than it holds.
    {
        std::string many = real;
        patchRecord(many, merged, 0, u16(500));
        cases.push_back({"merged areas beyond the record", many});
    }
    // The sheet's dimensions record grows past the workbook stream.
    {
        std::string longRecord = real;
        std::size_t at = longRecord.find(u16(0x0200) + u16(14));
        ASSERT_NE(at, std::string::npos);
        longRecord.replace(at + 2, 2, u16(8000));
        cases.push_back({"record beyond the stream", longRecord});
    }
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(openBytes(c.bytes, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
    }
    std::string why;
    EXPECT_FALSE(openWorkbook(dir_.file("missing.xls"), why));
    EXPECT_NE(why.find("missing.xls"), std::string::npos);
}

TEST_F(CraftedFileTest, AreasBeyondTheSheetAreClipped) {
    std::string bytes = realFile();
    // The merged area from row 1 to the last possible row and column, and
    // every column from 2 on hidden.
    patchRecord(bytes, u16(0x00E5) + u16(10), 4, u16(0xFFFF));
    patchRecord(bytes, u16(0x00E5) + u16(10), 8, u16(0xFFFF));
    patchRecord(bytes, u16(0x007D) + u16(12), 2, u16(0xFFFF));
    std::string why;
    auto book = openBytes(bytes, why);
    ASSERT_TRUE(book) << why;
    const Sheet& sheet = book->sheets()[0];
    ASSERT_EQ(sheet.lastRow(), 4);
    ASSERT_EQ(sheet.columnEnd(), 4);
    EXPECT_EQ(sheet.cell(1, 0).rowSpan, 4);
    EXPECT_TRUE(sheet.cell(4, 3).hidden);
    EXPECT_EQ(sheet.cell(4, 3).text, "end");
    EXPECT_TRUE(sheet.cell(0, 3).hidden);   // hidden column
    EXPECT_FALSE(sheet.cell(0, 1).hidden);
    EXPECT_EQ(sheet.cell(0, 0).text, "abc");
}

TEST_F(CraftedFileTest, MergedAreasAreBoundedPerSheet) {
    for (int areas : {4096, 4097}) {
        std::string merged;
        for (int row = 0; row < areas; ++row)
            merged += (row ? ", [" : "[") + std::to_string(row) + ", " + std::to_string(row) + ", 0, 1, \"m\"]";
        std::string path = makeWorkbook(dir_, "many.xls",
                                        R"({"sheets": [{"name": "S", "merged": [)" + merged + "]}]}");
        std::string why;
        auto book = openWorkbook(path, why);
        EXPECT_EQ(book.has_value(), areas == 4096) << areas << ": " << why;
        if (!book) {
            EXPECT_EQ(why, "sheet \"S\" holds more than 4096 merged areas");
        }
    }
}

// With a dimensions record and without one, whose sheet the library sizes by
// its cells.
TEST_F(CraftedFileTest, SheetsBeyondOneFullGridAreRefusedUnread) {
    for (const char* dimensions : {"false", "true"}) {
        std::string path = makeWorkbook(dir_, "wide.xls",
            std::string(R"({"sheets": [{"name": "A", "noDimensions": )") + dimensions +
                R"(, "cells": [{"r": 65535, "c": 255, "v": "x"}]},
                {"name": "B", "cells": [{"r": 1, "c": 0, "v": "y"}]}]})");
        std::string why;
        EXPECT_FALSE(openWorkbook(path, why)) << dimensions;
        EXPECT_EQ(why, "workbook's sheets span more than 16777216 cells") << dimensions;
    }
}

TEST_F(CraftedFileTest, FilesBeyondTheSizeLimitAreRefusedUnread) {
    std::string path = dir_.file("huge.xls");
    writeFile(path, realFile());
    ASSERT_EQ(truncate(path.c_str(), (off_t{256} << 20) + 1), 0);  // sparse: nothing written
    std::string why;
    EXPECT_FALSE(openWorkbook(path, why));
    EXPECT_EQ(why, "workbook is larger than 256 MiB");
}

TEST_F(CraftedFileTest, AMergedAreaTurnedInsideOutIsIgnored) {
    std::string bytes = realFile();
    patchRecord(bytes, u16(0x00E5) + u16(10), 2, u16(3));  // first row 3, last row 2
    std::string why;
    auto book = openBytes(bytes, why);
    ASSERT_TRUE(book) << why;
    for (int row = 0; row <= 4; ++row) {
        EXPECT_EQ(book->sheets()[0].cell(row, 0).rowSpan, 1);
        EXPECT_FALSE(book->sheets()[0].cell(row, 1).hidden);
    }
}

// Files the fuzzer found: the spreadsheet library over-read a directory name
// on the first and freed memory twice on the second.
TEST(FuzzedFiles, AreWorkbooksThatCannotBeOpened) {
    for (const char* name : {"directory_name_overrun.xls", "library_double_free.xls"}) {
        std::string why;
        EXPECT_FALSE(openWorkbook(std::string(WORKBOOK_TEST_DATA) + "/" + name, why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}

// The child's result, cut anywhere, is refused; whole, it is the workbook.
TEST_F(CraftedFileTest, ATransferCutShortIsRefused) {
    std::string why;
    auto book = openBytes(realFile(), why);
    ASSERT_TRUE(book) << why;
    std::string bytes = SheetBuilder::serialize(book, "");
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(SheetBuilder::deserialize(std::string_view(bytes).substr(0, size), why)) << size;
    EXPECT_FALSE(SheetBuilder::deserialize(bytes + '\0', why));
    auto again = SheetBuilder::deserialize(bytes, why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(SheetBuilder::serialize(again, ""), bytes);
    EXPECT_FALSE(SheetBuilder::deserialize(SheetBuilder::serialize(std::nullopt, "no such sheet"), why));
    EXPECT_EQ(why, "no such sheet");

    // Cells in their order and each place once, as the sheet looks them up.
    auto transfer = [](std::pair<int, int> first, std::pair<int, int> second) {
        std::string cells;
        for (auto [row, column] : {first, second})
            cells += u32(row) + u32(column) + u32(0xFFFFFFFF) + std::string(8, '\0');
        return std::string(1, '\0') + u32(1) + u32(1) + "S" + u32(2) + u32(2) + u32(0) + u32(2) +
               cells + std::string(2, '\0') + u32(0);
    };
    EXPECT_TRUE(SheetBuilder::deserialize(transfer({0, 1}, {1, 0}), why)) << why;
    EXPECT_FALSE(SheetBuilder::deserialize(transfer({1, 0}, {0, 1}), why));
    EXPECT_FALSE(SheetBuilder::deserialize(transfer({1, 0}, {1, 0}), why));
}

// The stream scan on its own, with records made by hand.
TEST(WorkbookStreamScan, RecordsThatLeaveTheStreamOrTheirBodyFail) {
    const std::string& globalsBof = kGlobalsBof;
    const std::string& sheetBof = kSheetBof;
    const std::string& eof = kEof;
    auto withSheet = streamWithSheet;
    struct Case {
        const char* what;
        std::string stream;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no start record", eof},
        {"half a record header", globalsBof + "\x0A"},
        {"length beyond the stream", globalsBof + u16(0x000A) + u16(20)},
        {"length beyond the largest record", globalsBof + u16(0x003C) + u16(9000) + std::string(9000, '\0') + eof},
        {"no end of the globals", globalsBof + sheetEntry(0)},
        {"sheet beyond the stream", globalsBof + sheetEntry(100000) + eof},
        {"short sheet entry", globalsBof + record(0x0085, "\1\2") + eof},
        {"short blank", withSheet(record(0x0201, u16(1)))},
        {"multiple blanks of the wrong length", withSheet(record(0x00BE, u16(0) + u16(5) + u16(15) + u16(2)))},
        {"multiple blanks backwards", withSheet(record(0x00BE, u16(0) + u16(5) + u16(15) + u16(4)))},
        {"short formula", withSheet(record(0x0006, u16(0) + u16(0) + u16(15)))},
        {"merged areas beyond the record", withSheet(record(0x00E5, u16(2) + std::string(8, '\0')))},
        {"short number", withSheet(record(0x0203, u16(0) + u16(0) + u16(15) + u32(0)))},
        {"short RK number", withSheet(record(0x027E, u16(0) + u16(0) + u16(15) + u16(0)))},
        {"multiple RK numbers of the wrong length",
         withSheet(record(0x00BD, u16(0) + u16(1) + u16(15) + u32(2) + u16(2)))},
        {"short shared string table", globalsBof + record(0x00FC, u32(1)) + eof},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(scanWorkbookStream(c.stream, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }

    // A reason names its sheet on one line, whatever the name holds.
    {
        std::string named = globalsBof + record(0x0085, u32(0) + '\0' + '\0' + '\x03' + '\0' + "A\nB") + eof;
        named = globalsBof + record(0x0085, u32(static_cast<uint32_t>(named.size())) + '\0' + '\0' +
                                                '\x03' + '\0' + "A\nB") +
                eof + sheetBof + record(0x0201, u16(1)) + eof;
        std::string why;
        EXPECT_FALSE(scanWorkbookStream(named, why));
        EXPECT_EQ(why, "sheet \"A?B\" holds a malformed record");
    }

    // The same sheet with sound records is read.
    std::string why;
    auto book = scanWorkbookStream(
        withSheet(record(0x00BE, u16(3) + u16(1) + u16(15) + u16(15) + u16(2)) +
                  record(0x0006, u16(4) + u16(0) + u16(15) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) +
                         std::string(6, '\0')) +
                  record(0x0207, u16(2) + '\0' + "ok")),
        why);
    ASSERT_TRUE(book) << why;
    ASSERT_EQ(book->sheets.size(), 1u);
    const ScannedSheet& sheet = book->sheets[0];
    EXPECT_TRUE(sheet.worksheet);
    EXPECT_EQ(sheet.name, "S");
    ASSERT_EQ(sheet.cells.size(), 3u);
    EXPECT_EQ(book->textOf(sheet.cells.at({3, 2})), "");
    EXPECT_FALSE(sheet.cells.at({3, 2}).fromLibrary());
    EXPECT_EQ(book->textOf(sheet.cells.at({4, 0})), "ok");
}

// Hand-made workbook streams of many records.
std::string repeated(const std::string& record, std::size_t times) {
    std::string out;
    out.reserve(record.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += record;
    return out;
}
// A shared string table that declares `count` texts and holds `entries`.
std::string sharedTextTable(uint32_t count, const std::string& entries) {
    return record(0x00FC, u32(count) + u32(count) + entries);
}
std::string mergedAreas(std::size_t count) {
    std::string body = u16(static_cast<uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        body += u16(static_cast<uint16_t>(1000 + i)) + u16(static_cast<uint16_t>(1000 + i)) +
                u16(0) + u16(1);
    return record(0x00E5, body);
}
// `sheets` sheet entries, all of the one worksheet whose records are `body`.
std::string streamWithSheets(std::size_t sheets, const std::string& globals,
                             const std::string& body) {
    const std::size_t head = kGlobalsBof.size() + globals.size() + sheets * sheetEntry(0).size() +
                             kEof.size();
    return kGlobalsBof + globals + repeated(sheetEntry(static_cast<uint32_t>(head)), sheets) +
           kEof + kSheetBof + body + kEof;
}

// The lists that have a bound of their own are refused as soon as the scan
// meets the entry past it, a declared count before any of its entries is
// read; at the bound they are read.
TEST(WorkbookStreamScan, ListsPastTheirBoundsAreRefusedBeforeTheyAreRead) {
    const std::string emptyText("\0\0\0", 3), cell = record(0x0201, u16(0) + u16(0) + u16(15));
    struct Case {
        const char* what;
        std::string stream;
        const char* why;  // null: read
    };
    const Case cases[] = {
        {"texts at the bound", streamWithSheets(1, sharedTextTable(1 << 20, emptyText), cell),
         nullptr},
        {"a text past the bound",
         streamWithSheets(1, sharedTextTable((1 << 20) + 1, emptyText), cell),
         "workbook holds more than 1048576 different texts"},
        {"a count far past the bound",
         streamWithSheets(1, sharedTextTable(0xFFFFFFFF, emptyText), cell),
         "workbook holds more than 1048576 different texts"},
        {"sheets at the bound", streamWithSheets(1024, "", cell), nullptr},
        {"a sheet past the bound", streamWithSheets(1025, "", cell),
         "workbook holds more than 1024 sheets"},
        {"areas at the bound",
         streamWithSheets(1, "", repeated(mergedAreas(1024), 4) + cell), nullptr},
        {"an area past the bound, wherever it lies",
         streamWithSheets(1, "", repeated(mergedAreas(1024), 4) + mergedAreas(1) + cell),
         "sheet \"S\" holds more than 4096 merged areas"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto book = scanWorkbookStream(c.stream, why);
        EXPECT_EQ(book.has_value(), c.why == nullptr) << c.what << ": " << why;
        if (c.why) {
            EXPECT_EQ(why, c.why) << c.what;
        }
    }
}

// Every structure the scan keeps counts against the memory bound, beside
// what its caller already holds: just below the bound, each of these lists
// passes it and the workbook is refused; with nothing held, it is read.
TEST(WorkbookStreamScan, WhatTheScanKeepsIsCountedAgainstTheBound) {
    std::string blanks = u16(0) + u16(0);
    for (int column = 0; column < 256; ++column) blanks += u16(15);
    blanks += u16(255);
    std::string rows;
    for (uint16_t row = 0; row < 100; ++row)
        rows += record(0x00BE, u16(row) + blanks.substr(2));
    const std::string longText(1000, 'r');
    const std::string formula = record(0x0006, u16(0) + u16(0) + u16(15) +
                                                   std::string("\0\0\0\0\0\0\xFF\xFF", 8) +
                                                   std::string(6, '\0')) +
                                record(0x0207, u16(1000) + '\0' + longText);
    struct Case {
        const char* what;
        std::string stream;
    };
    const Case cases[] = {
        {"25,600 formatted blanks", streamWithSheets(1, "", rows)},
        {"50,000 continue records of the shared texts",
         streamWithSheets(1, sharedTextTable(1, std::string("\0\0\0", 3)) +
                                 repeated(record(0x003C, ""), 50000),
                          "")},
        {"50,000 hidden column records",
         streamWithSheets(1, "", repeated(record(0x007D, u16(3) + u16(3) + u16(0) + u16(15) +
                                                             u16(1) + u16(0)),
                                          50000))},
        {"1,000 formula texts of 1,000 characters",
         streamWithSheets(1, "", repeated(formula, 1000))},
        {"1,000 sheet entries", streamWithSheets(1000, "", "")},
    };
    const uint64_t nearlyAll = kReadMemoryBound - (256 << 10);
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(scanWorkbookStream(c.stream, why, 0)) << c.what << ": " << why;
        EXPECT_FALSE(scanWorkbookStream(c.stream, why, nearlyAll)) << c.what;
        EXPECT_EQ(why, "workbook cannot be read within 1024 MiB of memory") << c.what;
    }
}

// A text that many cells name is kept once.
TEST(WorkbookStreamScan, ATextIsKeptOnceHoweverManyCellsNameIt) {
    // The empty text, and one of 8,000 characters over two continue records.
    const std::string longText(8000, 'L');
    std::string table = std::string("\0\0\0", 3) + u16(8000) + '\0' + longText.substr(0, 4000);
    std::string globals = sharedTextTable(2, table) +
                          record(0x003C, '\0' + longText.substr(4000, 3000)) +
                          record(0x003C, '\0' + longText.substr(7000));
    std::string cells;
    for (uint16_t row = 0; row < 10000; ++row)
        cells += record(0x00FD, u16(row) + u16(0) + u16(15) + u32(1));
    std::string why;
    auto book = scanWorkbookStream(streamWithSheets(1, globals, cells), why);
    ASSERT_TRUE(book) << why;
    ASSERT_EQ(book->texts.size(), 3u);  // the scan's own empty text, then the table's two
    const ScannedSheet& sheet = book->sheets[0];
    ASSERT_EQ(sheet.cells.size(), 10000u);
    EXPECT_EQ(book->textOf(sheet.cells.at({9999, 0})), longText);
    EXPECT_LT(book->keptBytes, uint64_t{4} << 20);
}

// The four kinds of RK number, alone and in a run, come out exactly.
TEST(WorkbookStreamScan, RkNumbersInEveryKind) {
    auto highBits = [](double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return static_cast<uint32_t>(bits >> 32);
    };
    const std::pair<uint32_t, double> kinds[] = {
        {static_cast<uint32_t>(-7) << 2 | 2, -7},       // integer
        {static_cast<uint32_t>(-150) << 2 | 3, -1.5},   // integer / 100
        {highBits(46374.25), 46374.25},                 // the high half of a double
        {highBits(1234.5) | 1, 12.345},                 // that / 100
    };
    std::string cells, run = u16(1) + u16(0);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        cells += record(0x027E, u16(0) + u16(static_cast<uint16_t>(i)) + u16(15) + u32(kinds[i].first));
        run += u16(15) + u32(kinds[i].first);
    }
    cells += record(0x00BD, run + u16(static_cast<uint16_t>(std::size(kinds) - 1)));
    std::string why;
    auto book = scanWorkbookStream(streamWithSheet(cells), why);
    ASSERT_TRUE(book) << why;
    const ScannedSheet& sheet = book->sheets[0];
    for (int row = 0; row < 2; ++row)
        for (std::size_t i = 0; i < std::size(kinds); ++i) {
            const ScannedCell& cell = sheet.cells.at({row, static_cast<int>(i)});
            EXPECT_FALSE(cell.fromLibrary());
            EXPECT_EQ(cell.number, kinds[i].second) << row << "," << i;
            EXPECT_EQ(book->textOf(cell), numberText(kinds[i].second)) << row << "," << i;
        }
}

TEST(BiffChars, DecodeToUtf8AndStopWhereTheBytesEnd) {
    EXPECT_EQ(biffCharsToUtf8("Gr\xFC\xDF", 4, false), "Grüß");
    EXPECT_EQ(biffCharsToUtf8("abc", 10, false), "abc");
    EXPECT_EQ(biffCharsToUtf8(std::string("A\0\xAC\x20", 4), 2, true), "A€");
    EXPECT_EQ(biffCharsToUtf8(std::string("\x3D\xD8\x00\xDE", 4), 1, true), "\xEF\xBF\xBD");
    EXPECT_EQ(biffCharsToUtf8(std::string("\x3D\xD8\x00\xDE", 4), 2, true), "\xF0\x9F\x98\x80");
    EXPECT_EQ(biffCharsToUtf8(std::string("\x00\xDE", 2), 1, true), "\xEF\xBF\xBD");
    EXPECT_EQ(biffCharsToUtf8(std::string("A\0B", 3), 5, true), "A");
}

}  // namespace
