// Record types and layouts of the workbook stream (BIFF5 and BIFF8) that
// the scan reads. Every record is a 16-bit type, a 16-bit length and that
// many bytes; cell records begin with the row and the column (16 bits each).
#pragma once

#include <cstddef>
#include <cstdint>

namespace biff {

constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::size_t kMaxRecordLength = 8224;

constexpr uint16_t kBof = 0x0809;          // version u16, substream kind u16
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;   // substream offset u32, visibility u8, kind u8, name
constexpr uint16_t kSst = 0x00FC;          // BIFF8: uses u32, different texts u32, the texts
constexpr uint16_t kContinue = 0x003C;     // more of the record before it
constexpr uint16_t kDimensions = 0x0200;   // BIFF8: rows u32 first, u32 past last; columns u16, u16
constexpr uint16_t kColumnInfo = 0x007D;   // first u16, last u16, width u16, xf u16, options u16
constexpr uint16_t kMergedCells = 0x00E5;  // count u16, then rows u16 u16 and columns u16 u16
constexpr uint16_t kBlank = 0x0201;        // row, column, xf
constexpr uint16_t kMulBlank = 0x00BE;     // row, first column, xf per column, last column u16
constexpr uint16_t kBoolErr = 0x0205;      // row, column, xf, value u8, is-error u8
constexpr uint16_t kFormula = 0x0006;      // row, column, xf, result 8 bytes, ...
constexpr uint16_t kString = 0x0207;       // the text result of the formula before it
constexpr uint16_t kNumber = 0x0203;       // row, column, xf, f64
constexpr uint16_t kRk = 0x027E;           // row, column, xf, rk u32
constexpr uint16_t kMulRk = 0x00BD;        // row, first column, (xf u16, rk u32) per column, last
// Text cells, whose values the spreadsheet library reports.
constexpr uint16_t kLabelSst = 0x00FD;     // row, column, xf, index into the shared texts u32
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kRichString = 0x00D6;

constexpr uint16_t kVersionBiff8 = 0x0600;
constexpr uint16_t kVersionBiff5 = 0x0500;
constexpr uint16_t kSubstreamGlobals = 0x0005;
constexpr uint16_t kSubstreamWorksheet = 0x0010;
constexpr uint8_t kSheetKindWorksheet = 0;

constexpr uint16_t kColumnHidden = 0x0001;  // in the column record's options

// A formula's 8-byte result is a number unless its last two bytes are
// 0xFFFF; then its first byte says what it is.
constexpr std::size_t kFormulaResultAt = 6;
constexpr uint8_t kFormulaString = 0;   // the text follows in a string record
constexpr uint8_t kFormulaBoolean = 1;  // value in result byte 2
constexpr uint8_t kFormulaError = 2;
constexpr uint8_t kFormulaEmpty = 3;

// A number in 32 bits: with kRkInteger a signed 30-bit integer in bits 2
// to 31, otherwise the high 30 bits of a double; with kRkTimes100 divided
// by 100.
constexpr uint32_t kRkTimes100 = 0x01;
constexpr uint32_t kRkInteger = 0x02;
constexpr std::size_t kNumberAt = 6;        // the value in number and RK records
constexpr std::size_t kMulRkEntrySize = 6;  // xf u16, rk u32

constexpr uint8_t kStringHighByte = 0x01;  // BIFF8 strings: 16-bit characters
constexpr uint8_t kStringPhonetic = 0x04;  // a u32 length of phonetic data after the count
constexpr uint8_t kStringRich = 0x08;      // a u16 count of 4-byte format runs after the count
constexpr std::size_t kFormatRunSize = 4;

// A type that the format leaves unused: a reader passes over it as over any
// record it does not know.
constexpr uint16_t kUnassigned = 0x7FFF;

}  // namespace biff
