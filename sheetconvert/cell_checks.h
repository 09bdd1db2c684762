// The checks and value rules of single signal-list cells. Pure functions of
// one cell: the column handlers decide where a value goes.
//
// A failing check gives its reason; the walk writes the reason's text after
// the column's message in excel_parse_err:
//   1 "range failure\n"   2 "wrong character\n"   3 "cell empty\n"
//
// Vocabulary:
//   mark   a cell whose text is exactly "x" or "X"
//   blank  a cell without text, with an empty text, or whose text begins with
//          a blank
// Numbers from cells are range-checked before they become integers: a value
// that does not fit (NaN, infinities, huge values) is a range failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sheetconvert/workbook/workbook.h"

enum class Reason : int {
    None = 0,
    RangeFailure = 1,
    WrongCharacter = 2,
    CellEmpty = 3,
};

// The text after a column's message; None reads as a range failure (the
// text before any check has failed).
const char* reasonText(Reason reason);

// A checked cell: its value, or the reason it failed.
struct CellValue {
    int64_t value = 0;
    Reason failure = Reason::None;
    bool ok() const { return failure == Reason::None; }
};

bool isMark(const Cell& cell);
bool isBlank(const Cell& cell);
// Column B's device digit 0 to 3, or -1; `text` must not be empty.
int deviceDigit(const std::string& text);

// Digits and "." only; of longer texts the first 20 characters. No text or
// an empty text: CellEmpty (callers decide whether that fails).
Reason checkNumberText(const Cell& cell);

// Column C: a text of digits whose value is 1 to `limit` (48 inputs, 40
// relays). No text or empty: CellEmpty; another character: WrongCharacter;
// 0 or above the limit: RangeFailure.
CellValue checkInputNumber(const Cell& cell, int limit);

// The range of a field: 1 ASDU 0..65535, 2 IOA 0..16777215, 3 IEC type (the
// type identifications in use), 6 0..1000, 9 0..255, 10 0..65535. Any
// negative value fails; other fields take every other value.
Reason checkRange(int field, int64_t value);

// Blank 0, mark 1, any other text WrongCharacter.
CellValue markValue(const Cell& cell);

// Debounce time and deflutter number and time (fields 6, 9, 10): the integer
// part in the field's range, then a number text; an empty cell fails.
CellValue numberValue(const Cell& cell, int field);

// IEC type: the integer part in the type range, then a number text; a cell
// without text or with an empty text is type 0.
CellValue iecTypeValue(const Cell& cell);

// ASDU (field 1) or IOA (field 2) in the link-cell format: "a", or in an
// ASDU "a-b" (a * 256 + b), in an IOA "a-b-c" (a * 65536 + b * 256 + c);
// then the field's range. No text or an empty text is 0.
CellValue linkCellValue(const Cell& cell, int field);

// Response delay in the time format: "s.fff" seconds (up to 30 s as
// milliseconds, above as seconds + 32768) or "m:s.fff" (minutes and seconds,
// as seconds + 32768). Milliseconds come from the decimal digits exactly.
CellValue responseDelayValue(const Cell& cell);

// A client link mask text: "#n" sets bit n - 1 (n 1 to 32), otherwise each
// "1" sets the bit of its position and each "0" counts one; blanks and
// "+,-./:;" are skipped. A "1" at position 32 or later is a range failure.
CellValue clientLinkMask(std::string_view text);

// Relay input: 1 to 40 (the integer part of a text beginning with a digit),
// "C"/"S" with "1" to "3" 41 to 43, "H" 44 (either case).
CellValue relayInputValue(const Cell& cell);

// Relay pulse length: the integer part 10 to 10000, then a number text.
CellValue pulseLengthValue(const Cell& cell);

// A signal name cut to `limit` characters (UTF-8 code points), never inside
// a UTF-8 sequence.
std::string cutText(const std::string& text, std::size_t limit);
