// The compound file on a small file made by hand: a stream kept in the mini
// stream (the workbooks of the tests are all large enough for sectors of
// their own), and the ways its chains can break.
#include "sheetconvert/workbook/compound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;

void put32(std::string& file, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
void put16(std::string& file, std::size_t at, uint16_t v) {
    file[at] = static_cast<char>(v & 0xFF);
    file[at + 1] = static_cast<char>(v >> 8);
}

struct SmallFile {
    // Sector 0 the FAT, 1 the directory, 2 the mini FAT, 3 the mini stream.
    uint32_t miniChain[2] = {1, kEnd};
    uint32_t rootSize = 128;
    uint32_t streamSize = 100;
    uint32_t streamStart = 0;

    std::string bytes() const {
        std::string file(512 * 5, '\0');
        file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        put16(file, 0x18, 0x3E);
        put16(file, 0x1A, 3);
        put16(file, 0x1C, 0xFFFE);
        put16(file, 0x1E, 9);
        put16(file, 0x20, 6);
        put32(file, 0x2C, 1);       // FAT sectors
        put32(file, 0x30, 1);       // directory
        put32(file, 0x38, 4096);    // mini stream cut-off
        put32(file, 0x3C, 2);       // mini FAT
        put32(file, 0x40, 1);
        put32(file, 0x44, kEnd);    // no DIFAT sectors
        for (int i = 0; i < 109; ++i) put32(file, 0x4C + i * 4, i == 0 ? 0 : kFree);
        std::size_t fat = 512, directory = 1024, miniFat = 1536, mini = 2048;
        for (int i = 0; i < 128; ++i) put32(file, fat + i * 4, kFree);
        put32(file, fat, kFatSector);
        for (int i = 1; i <= 3; ++i) put32(file, fat + i * 4, kEnd);
        auto entry = [&](std::size_t at, const std::string& name, uint8_t type, uint32_t start,
                         uint32_t size) {
            for (std::size_t i = 0; i < name.size(); ++i) put16(file, at + i * 2, name[i]);
            put16(file, at + 64, static_cast<uint16_t>((name.size() + 1) * 2));
            file[at + 66] = static_cast<char>(type);
            for (std::size_t link : {68, 72, 76}) put32(file, at + link, kFree);
            put32(file, at + 116, start);
            put32(file, at + 120, size);
        };
        entry(directory, "Root Entry", 5, 3, rootSize);
        entry(directory + 128, "Workbook", 2, streamStart, streamSize);
        for (int i = 0; i < 128; ++i) put32(file, miniFat + i * 4, kFree);
        put32(file, miniFat, miniChain[0]);
        put32(file, miniFat + 4, miniChain[1]);
        for (int i = 0; i < 128; ++i) file[mini + i] = static_cast<char>('A' + i % 26);
        return file;
    }
};

TEST(CompoundFile, ReadsAStreamFromTheMiniStream) {
    std::string why;
    auto stream = readCompoundStream(SmallFile{}.bytes(), {"Book", "workbook"}, why);
    ASSERT_TRUE(stream) << why;
    ASSERT_EQ(stream->size(), 100u);
    EXPECT_EQ(stream->substr(0, 3), "ABC");
    EXPECT_EQ((*stream)[64], 'A' + 64 % 26);  // the second mini sector follows the first
    EXPECT_FALSE(readCompoundStream(SmallFile{}.bytes(), {"Book"}, why));
}

// Every byte of a stream, in the mini stream or in sectors of its own, is
// where the places say it lies in the file.
TEST(CompoundFile, PlacesFindEachByteOfTheStreamInTheFile) {
    std::ifstream in(std::string(WORKBOOK_TEST_DATA) + "/signal-list-with-empty-texts.xls",
                     std::ios::binary);
    const std::string files[] = {SmallFile{}.bytes(),
                                 std::string(std::istreambuf_iterator<char>(in), {})};
    for (const std::string& file : files) {
        std::string why;
        StreamPlaces places;
        auto stream = readCompoundStream(file, {"Workbook"}, why, &places);
        ASSERT_TRUE(stream) << why;
        ASSERT_GT(stream->size(), 0u);
        for (std::size_t i = 0; i < stream->size(); ++i)
            ASSERT_EQ(file.at(places.fileOffset(i)), (*stream)[i]) << i;
    }
}

TEST(CompoundFile, BrokenMiniChainsAreRefused) {
    struct Case {
        const char* what;
        SmallFile file;
    };
    Case cases[] = {
        {"mini sector pointing at itself", {}},
        {"mini chain beyond the mini stream", {}},
        {"mini chain ending too early", {}},
        {"mini stream shorter than its chain", {}},
        {"first mini sector beyond the mini FAT", {}},
        {"regular stream starting in the FAT", {}},
    };
    cases[0].file.miniChain[0] = 0;
    cases[1].file.miniChain[0] = 5;
    cases[2].file.miniChain[0] = kEnd;
    cases[3].file.rootSize = 64;
    cases[4].file.streamStart = 1000;
    cases[5].file.streamSize = 5000;
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(readCompoundStream(c.file.bytes(), {"Workbook"}, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

}  // namespace
