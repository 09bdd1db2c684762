// The shared texts as the scan reads them, over record boundaries.
#include "sheetconvert/workbook/shared_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Texts = std::vector<std::string>;

TEST(SharedTexts, EntriesAcrossRecords) {
    // An entry starts with a little-endian character count of two bytes and a flags byte: 02 00,
    // then 00 for 8-bit characters, then "ab". Flag 01 makes the characters 16-bit.
    const std::string latin = std::string("\x02\x00\x00", 3) + "ab";
    const std::string empty("\x00\x00\x00", 3);
    struct Case {
        const char* what;
        std::vector<std::string> bodies;
        uint32_t count;
        std::optional<Texts> texts;
    };
    // Only characters that go on in a new record get a fresh flags byte. In the case with flags
    // 0C, the header declares one format run (the four bytes RRRR) and two phonetic bytes; these,
    // PP, open the second record with no flags byte before them, and the next entry follows at
    // once.
    const Case cases[] = {
        {"8-bit, empty and 16-bit", {latin + empty + std::string("\x01\x00\x01\xE4\x00", 5)}, 3,
         Texts{"ab", "", "ä"}},
        {"the count ends the table", {latin + latin}, 1, Texts{"ab"}},
        {"the records end it", {latin}, 5, Texts{"ab"}},
        // Characters that go on in the next record, after its own flags byte.
        {"split, then 16-bit",
         {std::string("\x03\x00\x00", 3) + "a", std::string("\x01\x42\x00\x43\x00", 5)}, 1,
         Texts{"aBC"}},
        {"split right after the header",
         {std::string("\x01\x00\x00", 3), std::string("\x00z", 2)}, 1, Texts{"z"}},
        {"records that end between entries", {latin, empty}, 2, Texts{"ab", ""}},
        // Format runs and phonetic data are passed over, in any record.
        {"runs and phonetic bytes",
         {std::string("\x01\x00\x0C\x01\x00\x02\x00\x00\x00", 9) + "q" + "RRRR",
          "PP" + latin},
         2, Texts{"q", "ab"}},
        {"a character cut by the record end",
         {std::string("\x01\x00\x01\x41", 4), std::string("\x01\x00", 2)}, 1, std::nullopt},
        {"characters beyond the records", {std::string("\x05\x00\x00", 3) + "abc"}, 1,
         std::nullopt},
        {"a header beyond the records", {latin + "\x01"}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordBodies bodies(c.bodies.begin(), c.bodies.end());
        Texts texts;
        // A new account for each case, so that no case is charged for the texts of an earlier one.
        MemoryAccount account;
        const bool read = readSharedTexts(bodies, c.count, texts, account);
        // A failed read is compared as nullopt, whatever it had already put into texts.
        EXPECT_EQ(read ? std::optional<Texts>(texts) : std::nullopt, c.texts) << c.what;
        // Derived from the expected texts, so a table that cannot be read is expected to report no
        // empty text.
        bool holdsEmpty =
            c.texts && std::find(c.texts->begin(), c.texts->end(), "") != c.texts->end();
        EXPECT_EQ(sharedTextsHoldAnEmptyOne(bodies, c.count), holdsEmpty) << c.what;
    }
}

}  // namespace
