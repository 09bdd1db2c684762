/*
 * Checks that a file is replaced whole or not at all. The path through the code is begin(), then a
 * write to the path newFile() gives, then commit(), which puts that file in the target's place.
 * One test follows it to the end with different permission bits, the other lets two replacements
 * go out of scope without a successful commit. Both finish by listing the directory, so a leftover
 * beside the target fails them.
 */
#include "common/file_replacement.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "common/testing/test_files.h"

namespace {

// lstat does not follow a symbolic link. A path that cannot be examined gives 0, which no expected
// mode equals.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> names(const TempDirectory& dir) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) found.insert(entry.path().filename());
    return found;
}

TEST(FileReplacement, TheReplacedFilesModeStaysWithinTheBoundAndANewFileGetsItsOwn) {
    // The umask belongs to the whole process, so it is fixed here for the expected modes and put
    // back after the loop: 0666 less 022 gives 0644.
    const mode_t umaskBefore = ::umask(022);
    const struct {
        std::optional<mode_t> earlier;  // none: no file yet
        // mostOpen bounds the mode taken over from the earlier file: 0644 within 0600 becomes
        // 0600, while 0400 lies within it already and stays.
        mode_t newFileMode, mostOpen, after;
    } cases[] = {
        {std::nullopt, 0666, 0777, 0644},  // as a new file is made (less the umask)
        {std::nullopt, 0640, 0777, 0640},  // an archive of the configuration
        {0600, 0666, 0777, 0600},
        {0755, 0666, 0777, 0755},
        {0644, 0600, 0600, 0600},          // a secret never stays open
        {0400, 0600, 0600, 0400},
    };
    for (const auto& c : cases) {
        TempDirectory dir;
        const std::string target = dir.file("t.xml");
        if (c.earlier) {
            writeFile(target, "earlier");
            ::chmod(target.c_str(), *c.earlier);
        }
        FileReplacement next(target, c.newFileMode, c.mostOpen);
        std::string reason;
        ASSERT_TRUE(next.begin(reason)) << reason;
        writeFile(next.newFile(), "next");
        ASSERT_TRUE(next.commit(reason)) << reason;
        EXPECT_EQ(readFile(target), "next");
        EXPECT_EQ(modeOf(target), c.after) << std::oct << c.after;
        EXPECT_EQ(names(dir), std::set<std::string>{"t.xml"});
    }
    ::umask(umaskBefore);
}

TEST(FileReplacement, WhatIsNotCommittedLeavesTheTargetAndNothingBesideIt) {
    TempDirectory dir;
    const std::string target = dir.file("t.xml");
    writeFile(target, "earlier");
    {
        // Both are pending on one target at the same time, so their new files need different
        // names.
        FileReplacement other(target), next(target);
        std::string reason;
        ASSERT_TRUE(other.begin(reason) && next.begin(reason)) << reason;
        EXPECT_NE(other.newFile(), next.newFile());
        writeFile(next.newFile(), "half");
        // Nothing written: a failure, and the target as it was.
        EXPECT_FALSE(other.commit(reason));
        EXPECT_EQ(reason, "No such file or directory");
    }
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(names(dir), std::set<std::string>{"t.xml"});
}

}  // namespace
