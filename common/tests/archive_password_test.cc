/*
 * Checks which part of a setting file archivePassword takes as the password and what it reports
 * when there is none. The table cases share one file that is rewritten each time; a path that was
 * never written covers the read failure.
 */
#include "common/archive_password.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testing/test_files.h"
#include "common/text_error.h"

namespace {

TEST(ArchivePasswordTest, FirstLineOfTheSettingFile) {
    TempDirectory dir;
    const struct {
        std::string content, password;  // "" password: a failure
    } cases[] = {
        {"KVO-project-archive\n", "KVO-project-archive"},
        {"with blanks and : & ?\nsecond line\n", "with blanks and : & ?"},
        {"crlf\r\n", "crlf"},
        {"no line end", "no line end"},
        {"", ""},
        {"\nsecond\n", ""},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        // The unnamed stream closes at the end of the statement, so the content is written before
        // archivePassword reads it.
        std::ofstream(dir.file("archive.pwd"), std::ios::binary) << c.content;
        // Stays empty when the call throws, which is what the failure cases expect.
        std::string got;
        try {
            got = archivePassword(dir.file("archive.pwd"));
        } catch (const TextError& e) {
            EXPECT_EQ(e.message(), "archive password file " + dir.file("archive.pwd") + " holds no password");
        }
        EXPECT_EQ(got, c.password) << c.content;
    }
    try {
        archivePassword(dir.file("missing.pwd"));
        FAIL() << "no failure";
    } catch (const TextError& e) {
        EXPECT_EQ(e.message(), "archive password file " + dir.file("missing.pwd") +
                                   " cannot be read: No such file or directory");
    }
}

}  // namespace
