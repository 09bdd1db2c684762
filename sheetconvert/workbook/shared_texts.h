// The workbook's shared texts (BIFF8): the shared string table record and
// the continue records after it, read as one run of entries.
//
// An entry is a u16 character count, a flags byte (16-bit characters,
// format runs, phonetic data), a u16 run count and a u32 phonetic length
// when the flags say so, the characters, then the runs and the phonetic
// bytes. Where the characters go on in the next record, that record begins
// with a flags byte of its own that says how wide the rest of them are.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheetconvert/workbook/memory_bound.h"

using RecordBodies = std::deque<std::string_view>;

// Appends the first `count` texts as UTF-8 to `texts`, from the table's
// bodies (the table's own body less its two counts, then each continue
// record's body), each counted in `account` before it is kept. False when an
// entry leaves the bodies or the account passes its bound; fewer texts when
// the bodies end at an entry.
bool readSharedTexts(const RecordBodies& bodies, uint32_t count, std::vector<std::string>& texts,
                     MemoryAccount& account);

// Whether the first `count` entries hold an empty text and all are whole
// (a quicker walk than reading them).
bool sharedTextsHoldAnEmptyOne(const RecordBodies& bodies, uint32_t count);
