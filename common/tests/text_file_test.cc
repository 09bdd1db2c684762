/*
 * Checks text files kept with CR LF on disk and plain LF in memory. TextFileWriter converts as it
 * writes, writeTextFile does the same for a whole text in one call, and readTextFile turns the
 * line ends back. Results are compared as raw bytes. Failures come back as false with a text
 * naming the file and the system's reason, and a writer's success is known only after close().
 */
#include "common/text_file.h"

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace {

TEST(TextFileTest, EveryLineFeedIsWrittenAsCrLf) {
    TempDirectory dir;
    const struct {
        // The last case gives its lengths explicitly, since a literal would otherwise end at the
        // zero byte: 9 bytes become 10 through the one added CR.
        std::string text, bytes;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"<value>two\nlines</value>\n", "<value>two\r\nlines</value>\r\n"},
        // a CR LF already in the text keeps its CR, as a text-mode write does
        {"x\r\n", "x\r\r\n"},
        {std::string("nul\0byte\n", 9), std::string("nul\0byte\r\n", 10)},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(writeTextFile(dir.file("out.txt"), c.text, error)) << error;
        EXPECT_EQ(readFile(dir.file("out.txt")), c.bytes) << c.text;
    }
}

TEST(TextFileTest, PiecesWrittenOneByOneGiveTheSameBytes) {
    TempDirectory dir;
    TextFileWriter out;
    ASSERT_TRUE(out.open(dir.file("pieces.txt")));
    // Line feeds stand alone, at the start and at the end of a piece, so the conversion must not
    // depend on how the text is divided.
    for (const char* piece : {"<a>", "\n", "  <b>x", "\ny</b>\n", "</a>\n"}) out.write(piece);
    ASSERT_TRUE(out.close()) << out.error();
    EXPECT_EQ(readFile(dir.file("pieces.txt")), "<a>\r\n  <b>x\r\ny</b>\r\n</a>\r\n");
}

TEST(TextFileTest, FailuresToCreateOrWriteAreReported) {
    TempDirectory dir;
    std::string error;
    EXPECT_FALSE(writeTextFile(dir.file("missing/out.txt"), "x\n", error));
    EXPECT_EQ(error, dir.file("missing/out.txt") + ": No such file or directory");
    EXPECT_FALSE(writeTextFile(dir.path(), "x\n", error));  // a directory
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    // A device that takes no byte: the loss shows when the file is closed.
    TextFileWriter full;
    // Opening this device succeeds and only storing to it fails. write() reports nothing here, so
    // a caller that ignored the result of close() would miss the loss.
    ASSERT_TRUE(full.open("/dev/full"));
    full.write("a line that cannot be stored\n");
    EXPECT_FALSE(full.close());
    EXPECT_EQ(full.error(), "/dev/full: No space left on device");
}

TEST(TextFileTest, ReadingTurnsCrLfIntoLf) {
    TempDirectory dir;
    std::string error, text;
    {
        TextFileWriter raw;  // written through the writer: CR LF on disk
        ASSERT_TRUE(raw.open(dir.file("t.xml")));
        raw.write("{{ a }}\n<b>\n");
        ASSERT_TRUE(raw.close());
    }
    ASSERT_TRUE(readTextFile(dir.file("t.xml"), text, error)) << error;
    EXPECT_EQ(text, "{{ a }}\n<b>\n");

    ASSERT_TRUE(writeTextFile(dir.file("cr.txt"), "", error));
    // Written with fopen in binary mode because the writer would put a CR before the LF itself and
    // change the bytes under test.
    std::FILE* f = std::fopen(dir.file("cr.txt").c_str(), "wb");
    std::fputs("a\rb\r\r\nc\r", f);
    std::fclose(f);
    ASSERT_TRUE(readTextFile(dir.file("cr.txt"), text, error));
    EXPECT_EQ(text, "a\rb\r\nc\r");  // only the CR right before a LF goes

    EXPECT_FALSE(readTextFile(dir.file("none.xml"), text, error));
    EXPECT_EQ(error, dir.file("none.xml") + ": No such file or directory");
    // Linux can open a directory for reading and fail only at the read itself, so a successful
    // open is not enough to report success.
    EXPECT_FALSE(readTextFile(dir.path(), text, error));
}

}  // namespace
