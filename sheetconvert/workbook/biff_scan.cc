#include "sheetconvert/workbook/biff_scan.h"

#include <algorithm>
#include <cstring>

#include "sheetconvert/workbook/biff_records.h"
#include "sheetconvert/workbook/byte_view.h"
#include "sheetconvert/workbook/memory_bound.h"
#include "sheetconvert/workbook/shared_texts.h"

namespace {

struct Record {
    uint16_t type = 0;
    ByteView body{std::string_view()};
    std::size_t at = 0;  // in the stream
};

// Walks the records of the stream from an offset; next() fails when a record
// would leave the stream.
class RecordReader {
public:
    RecordReader(std::string_view stream, std::size_t offset) : stream_(stream), at_(offset) {}

    // False at the end of the stream; `broken` tells a bad record from the end.
    bool next(Record& record, bool& broken) {
        broken = false;
        if (at_ >= stream_.size()) return false;
        ByteView view(stream_);
        auto type = view.u16(at_), length = view.u16(at_ + 2);
        if (!type || !length || *length > biff::kMaxRecordLength ||
            !view.holds(at_ + biff::kRecordHeaderSize, *length)) {
            broken = true;
            return false;
        }
        record.type = *type;
        record.at = at_;
        record.body = ByteView(stream_.substr(at_ + biff::kRecordHeaderSize, *length));
        at_ += biff::kRecordHeaderSize + *length;
        return true;
    }

private:
    std::string_view stream_;
    std::size_t at_;
};

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The bytes of a record body from `at` to its end (none when `at` is past it).
std::string_view restOf(const ByteView& body, std::size_t at) {
    if (at >= body.size()) return {};
    return *body.slice(at, body.size() - at);
}

// A string record's or sheet entry's text: BIFF8 with a flags byte before
// the characters, BIFF5 as 8-bit characters.
std::string stringAt(const ByteView& body, std::size_t at, std::size_t count, bool biff8) {
    if (!biff8) return biffCharsToUtf8(restOf(body, at), count, false);
    auto flags = body.u8(at);
    if (!flags) return {};
    return biffCharsToUtf8(restOf(body, at + 1), count, *flags & biff::kStringHighByte);
}

std::pair<int, int> positionOf(const ByteView& body) {
    return {*body.u16(0), *body.u16(2)};
}

double doubleOf(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double rkNumber(uint32_t rk) {
    double value = rk & biff::kRkInteger ? static_cast<double>(static_cast<int32_t>(rk) >> 2)
                                         : doubleOf(uint64_t{rk & ~uint32_t{3}} << 32);
    return rk & biff::kRkTimes100 ? value / 100 : value;
}

// What one sheet's scan keeps, and where: the cells of the sheet, the texts
// of the workbook, each counted in the account as it is kept.
class SheetScanner {
public:
    // `ownSharedTexts`: how many shared texts the scan read (texts[1] on);
    // with some, it gives the shared-text cells their texts, hiding their
    // records from the library.
    SheetScanner(ScannedSheet& sheet, ScannedWorkbook& book, uint32_t ownSharedTexts,
                 MemoryAccount& account)
        : sheet_(sheet), book_(book), ownSharedTexts_(ownSharedTexts), account_(account) {}

    // One record of the worksheet substream; false when it is malformed or
    // past a bound (`refusal` then says which).
    bool take(const Record& record);
    const std::optional<std::string>& refusal() const { return refusal_; }

private:
    using Kind = ScannedCell::Kind;
    using Node = std::pair<const std::pair<int, int>, ScannedCell>;

    bool set(std::pair<int, int> at, ScannedCell cell);
    bool setOwn(std::pair<int, int> at, Kind kind, uint32_t text = 0, double number = 0) {
        return set(at, ScannedCell{kind, text, number});
    }
    bool setNumber(std::pair<int, int> at, double number) {
        return setOwn(at, Kind::Number, 0, number);
    }
    bool setEmpty(std::pair<int, int> at) {
        return setOwn(at, Kind::Text, ScannedWorkbook::kEmptyText);
    }
    // A text of the scan's own, kept in the workbook's table.
    std::optional<uint32_t> keep(std::string text);
    bool refuse(std::string why) {
        refusal_ = std::move(why);
        return false;
    }
    bool takeOwnSharedText(const Record& record);
    bool biff8() const { return book_.biff8; }

    ScannedSheet& sheet_;
    ScannedWorkbook& book_;
    uint32_t ownSharedTexts_;
    MemoryAccount& account_;
    std::optional<std::string> refusal_;
    // The formula cell whose text result the next string record brings.
    std::optional<std::pair<int, int>> pendingString_;
};

bool SheetScanner::set(std::pair<int, int> at, ScannedCell cell) {
    auto [row, column] = at;
    sheet_.cellRows = std::max<uint32_t>(sheet_.cellRows, row + 1);
    sheet_.cellColumns = std::max<uint32_t>(sheet_.cellColumns, column + 1);
    if (cell.kind == Kind::SharedText) {
        sheet_.hiddenTextRows = std::max<uint32_t>(sheet_.hiddenTextRows, row + 1);
        sheet_.hiddenTextColumns = std::max<uint32_t>(sheet_.hiddenTextColumns, column + 1);
    }
    auto [place, added] = sheet_.cells.insert_or_assign(at, cell);
    (void)place;
    if (added && !account_.take(MemoryAccount::node<Node>())) return refuse(beyondMemoryBound());
    return true;
}

std::optional<uint32_t> SheetScanner::keep(std::string text) {
    if (text.empty()) return ScannedWorkbook::kEmptyText;
    if (!account_.take(MemoryAccount::entry<std::string>() + MemoryAccount::text(text.size()))) {
        refuse(beyondMemoryBound());
        return std::nullopt;
    }
    book_.texts.push_back(std::move(text));
    return static_cast<uint32_t>(book_.texts.size() - 1);
}

bool SheetScanner::take(const Record& record) {
    const ByteView& body = record.body;
    switch (record.type) {
    case biff::kDimensions:
        // With several dimension records the largest counts: it bounds what
        // any reader of the file may allocate for the sheet.
        sheet_.dimensioned = true;
        if (biff8()) {
            if (!body.holds(0, 12)) return false;
            sheet_.rowCount = std::max(sheet_.rowCount, *body.u32(4));
            sheet_.columnCount = std::max<uint32_t>(sheet_.columnCount, *body.u16(10));
        } else {
            if (!body.holds(0, 8)) return false;
            sheet_.rowCount = std::max<uint32_t>(sheet_.rowCount, *body.u16(2));
            sheet_.columnCount = std::max<uint32_t>(sheet_.columnCount, *body.u16(6));
        }
        return true;
    case biff::kColumnInfo:
        if (!body.holds(0, 10)) return false;
        if (*body.u16(8) & biff::kColumnHidden) {
            if (!account_.take(MemoryAccount::entry<std::pair<uint16_t, uint16_t>>()))
                return refuse(beyondMemoryBound());
            sheet_.hiddenColumns.emplace_back(*body.u16(0), *body.u16(2));
        }
        return true;
    case biff::kMergedCells: {
        if (!body.holds(0, 2)) return false;
        std::size_t count = *body.u16(0);
        if (!body.holds(2, count * 8)) return false;
        if (sheet_.mergedAreas.size() + count > kMaxMergedAreas)
            return refuse(sheetLabel(sheet_.name) + " holds more than " +
                          std::to_string(kMaxMergedAreas) + " merged areas");
        if (!account_.take(count * MemoryAccount::entry<CellArea>()))
            return refuse(beyondMemoryBound());
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = 2 + i * 8;
            sheet_.mergedAreas.push_back(CellArea{*body.u16(at), *body.u16(at + 2),
                                                  *body.u16(at + 4), *body.u16(at + 6)});
        }
        return true;
    }
    case biff::kBlank:
        if (!body.holds(0, 6)) return false;
        return setEmpty(positionOf(body));
    case biff::kMulBlank: {
        if (!body.holds(0, 6)) return false;
        int row = *body.u16(0), first = *body.u16(2);
        int last = *body.u16(body.size() - 2);
        // One xf per column between the first column and the closing last column.
        if (last < first || static_cast<std::size_t>(last - first + 1) * 2 + 6 != body.size())
            return false;
        for (int column = first; column <= last; ++column)
            if (!setEmpty({row, column})) return false;
        return true;
    }
    case biff::kBoolErr: {
        if (!body.holds(0, 8)) return false;
        uint8_t value = *body.u8(6);
        if (*body.u8(7)) return setOwn(positionOf(body), Kind::NoText);
        return setNumber(positionOf(body), value ? 1 : 0);
    }
    case biff::kFormula: {
        if (!body.holds(0, 14)) return false;
        auto at = positionOf(body);
        pendingString_.reset();
        std::size_t result = biff::kFormulaResultAt;
        if (*body.u16(result + 6) != 0xFFFF) return setNumber(at, doubleOf(*body.u64(result)));
        switch (*body.u8(result)) {
        case biff::kFormulaString:
            pendingString_ = at;
            return setEmpty(at);  // until the string record brings the text
        case biff::kFormulaBoolean:
            return setNumber(at, *body.u8(result + 2) != 0 ? 1 : 0);
        case biff::kFormulaEmpty:
            return setEmpty(at);
        default:  // an error, or a result kind this reader does not know
            return setOwn(at, Kind::NoText);
        }
    }
    case biff::kString: {
        if (!pendingString_) return true;
        if (!body.holds(0, 2)) return false;
        std::string text = stringAt(body, 2, *body.u16(0), biff8());
        double number = leadingDecimal(text);
        auto at = *pendingString_;
        pendingString_.reset();
        auto kept = keep(std::move(text));
        return kept && setOwn(at, Kind::Text, *kept, number);
    }
    // Numbers come from their records whatever format the cell shows them
    // in: the library would give a date or time format's rounded text.
    case biff::kNumber:
        if (!body.holds(0, biff::kNumberAt + 8)) return false;
        return setNumber(positionOf(body), doubleOf(*body.u64(biff::kNumberAt)));
    case biff::kRk:
        if (!body.holds(0, biff::kNumberAt + 4)) return false;
        return setNumber(positionOf(body), rkNumber(*body.u32(biff::kNumberAt)));
    case biff::kMulRk: {
        if (!body.holds(0, 6)) return false;
        int row = *body.u16(0), first = *body.u16(2);
        int last = *body.u16(body.size() - 2);
        if (last < first ||
            static_cast<std::size_t>(last - first + 1) * biff::kMulRkEntrySize + 6 != body.size())
            return false;
        for (int column = first; column <= last; ++column) {
            std::size_t entry = 4 + static_cast<std::size_t>(column - first) * biff::kMulRkEntrySize;
            if (!setNumber({row, column}, rkNumber(*body.u32(entry + 2)))) return false;
        }
        return true;
    }
    case biff::kLabelSst:
        if (ownSharedTexts_ > 0) return takeOwnSharedText(record);
        [[fallthrough]];
    case biff::kLabel:
    case biff::kRichString:
        if (!body.holds(0, 6)) return false;
        return set(positionOf(body), ScannedCell{});
    default:
        return true;
    }
}

// A shared-text cell whose text the scan gives itself: it names the text
// that the table keeps. The empty text is a cell left empty, in every pass
// of every reader of the workbook: no cell (it replaces an earlier record of
// its place, as any cell record does).
bool SheetScanner::takeOwnSharedText(const Record& record) {
    const ByteView& body = record.body;
    if (!body.holds(0, 10) || *body.u32(6) >= ownSharedTexts_) return false;
    const uint32_t text = *body.u32(6) + 1;
    if (!account_.take(MemoryAccount::entry<std::size_t>())) return refuse(beyondMemoryBound());
    book_.hiddenFromLibrary.push_back(record.at);
    if (book_.texts[text].empty()) {
        if (sheet_.cells.erase(positionOf(body))) account_.giveBack(MemoryAccount::node<Node>());
        return true;
    }
    return set(positionOf(body),
               ScannedCell{Kind::SharedText, text, leadingDecimal(book_.texts[text])});
}

// `admitted`: the cells of the sheets before, and then with this one.
bool scanSheet(std::string_view stream, ScannedSheet& sheet, std::size_t offset,
               ScannedWorkbook& book, uint32_t ownSharedTexts, MemoryAccount& account,
               uint64_t& admitted, std::string& why) {
    RecordReader reader(stream, offset);
    Record record;
    bool broken = false;
    if (!reader.next(record, broken) || record.type != biff::kBof || !record.body.holds(0, 4)) {
        why = sheetLabel(sheet.name) + " does not begin with its start record";
        return false;
    }
    if (*record.body.u16(2) != biff::kSubstreamWorksheet) return true;  // a chart or macro sheet
    sheet.worksheet = true;
    SheetScanner scanner(sheet, book, ownSharedTexts, account);
    int depth = 1;  // embedded charts bring their own start and end records
    while (depth > 0 && reader.next(record, broken)) {
        if (record.type == biff::kBof) ++depth;
        else if (record.type == biff::kEof) --depth;
        else if (depth == 1 && !scanner.take(record)) {
            why = scanner.refusal() ? *scanner.refusal()
                                    : sheetLabel(sheet.name) + " holds a malformed record";
            return false;
        }
        if (admitted + sheet.cells.size() > kMaxCells) {
            why = "workbook holds more than " + std::to_string(kMaxCells) + " cells";
            return false;
        }
    }
    admitted += sheet.cells.size();
    if (broken) {
        why = sheetLabel(sheet.name) + " holds a record that leaves the workbook stream";
        return false;
    }
    return true;
}

}  // namespace

std::string sheetLabel(const std::string& name) {
    std::string label = "sheet \"";
    for (char c : name) label += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return label + "\"";
}

std::string biffCharsToUtf8(std::string_view bytes, std::size_t count, bool highByte) {
    std::string out;
    ByteView view(bytes);
    if (!highByte) {
        for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
            appendUtf8(out, static_cast<unsigned char>(bytes[i]));
        return out;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto unit = view.u16(i * 2);
        if (!unit) break;
        uint32_t code = *unit;
        if (code >= 0xD800 && code < 0xDC00) {
            auto low = view.u16((i + 1) * 2);
            if (i + 1 < count && low && *low >= 0xDC00 && *low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                ++i;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code < 0xE000) {
            code = 0xFFFD;
        }
        appendUtf8(out, code);
    }
    return out;
}

std::optional<std::string> ScannedWorkbook::textOf(const ScannedCell& cell) const {
    switch (cell.kind) {
    case ScannedCell::Kind::NoText:
        return std::nullopt;
    case ScannedCell::Kind::Number:
        return numberText(cell.number);
    case ScannedCell::Kind::Text:
    case ScannedCell::Kind::SharedText:
        return texts[cell.text];
    case ScannedCell::Kind::Library:
        break;
    }
    return std::nullopt;
}

std::optional<ScannedWorkbook> scanWorkbookStream(std::string_view stream, std::string& why,
                                                  uint64_t held) {
    ScannedWorkbook book;
    MemoryAccount account(held + sizeof book);
    auto refuse = [&why](std::string reason) {
        why = std::move(reason);
        return std::nullopt;
    };
    RecordReader reader(stream, 0);
    Record record;
    bool broken = false;
    if (!reader.next(record, broken) || record.type != biff::kBof || !record.body.holds(0, 4) ||
        *record.body.u16(2) != biff::kSubstreamGlobals)
        return refuse("workbook stream does not begin with the workbook's start record");
    uint16_t version = *record.body.u16(0);
    if (version != biff::kVersionBiff8 && version != biff::kVersionBiff5)
        return refuse("workbook version is not supported");
    book.biff8 = version == biff::kVersionBiff8;

    std::vector<std::size_t> offsets;
    // The shared string table and its continue records, for the texts the
    // library would refuse.
    RecordBodies sharedBodies;
    std::deque<std::size_t> sharedRecords;
    bool ended = false;
    bool inTable = false;
    while (!ended && reader.next(record, broken)) {
        if (record.type == biff::kContinue && inTable) {
            if (!account.take(MemoryAccount::entry<std::string_view>() +
                              MemoryAccount::entry<std::size_t>()))
                return refuse(beyondMemoryBound());
            sharedBodies.push_back(restOf(record.body, 0));
            sharedRecords.push_back(record.at);
            continue;
        }
        inTable = false;
        if (record.type == biff::kEof) {
            ended = true;
        } else if (record.type == biff::kSst && book.biff8) {
            if (!record.body.holds(0, 8)) return refuse("malformed shared string table");
            // The library's own bound, before any entry is read.
            book.sharedTexts = *record.body.u32(4);
            if (book.sharedTexts > kMaxSharedTexts)
                return refuse("workbook holds more than " + std::to_string(kMaxSharedTexts) +
                              " different texts");
            sharedBodies = {restOf(record.body, 8)};
            sharedRecords = {record.at};
            inTable = true;
        } else if (record.type == biff::kBoundSheet) {
            const ByteView& body = record.body;
            if (!body.holds(0, 7)) return refuse("malformed sheet entry");
            if (book.sheets.size() == kMaxSheets)
                return refuse("workbook holds more than " + std::to_string(kMaxSheets) +
                              " sheets");
            ScannedSheet sheet;
            sheet.worksheet = *body.u8(5) == biff::kSheetKindWorksheet;
            sheet.name = stringAt(body, 7, *body.u8(6), book.biff8);
            if (!account.take(MemoryAccount::entry<ScannedSheet>() +
                              MemoryAccount::entry<std::size_t>() +
                              MemoryAccount::text(sheet.name.size())))
                return refuse(beyondMemoryBound());
            book.sheets.push_back(std::move(sheet));
            offsets.push_back(*body.u32(0));
        }
    }
    if (!ended) return refuse("workbook globals end without their end record");

    // Only a table the scan reads whole replaces the library's reading; any
    // other stays the library's, as does a table without an empty text.
    uint32_t ownSharedTexts = 0;
    if (!sharedRecords.empty() && sharedTextsHoldAnEmptyOne(sharedBodies, book.sharedTexts)) {
        if (readSharedTexts(sharedBodies, book.sharedTexts, book.texts, account)) {
            ownSharedTexts = static_cast<uint32_t>(book.texts.size() - 1);
            book.hiddenFromLibrary = std::move(sharedRecords);
        } else if (account.over()) {
            return refuse(beyondMemoryBound());
        } else {
            book.texts.resize(1);
        }
    }
    RecordBodies().swap(sharedBodies);
    uint64_t admitted = 0;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        ScannedSheet& sheet = book.sheets[i];
        if (!sheet.worksheet) continue;
        sheet.worksheet = false;  // set again once its substream proves a worksheet
        if (!scanSheet(stream, sheet, offsets[i], book, ownSharedTexts, account, admitted, why))
            return std::nullopt;
    }
    book.keptBytes = account.used() - held;
    return book;
}
