/*
 * Checks that working files end up no more open than the mode asked for, whether they are opened,
 * rotated or appended to by a tool. The tests make files with a known mode in a temporary
 * directory, pass them through the functions under test and read the mode back with modeOf. Where
 * new files are created, a CommonUmask keeps the result independent of the umask the tests were
 * started with.
 */
#include "common/file_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "common/log_file.h"
#include "common/process.h"
#include "common/testing/test_files.h"

namespace {

// lstat reports on a link itself, not on its target. A missing file reads as 07777, which no test
// expects, so it shows up as a mismatch.
mode_t modeOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// The umask an installation commonly runs with, for the length of a test.
class CommonUmask {
public:
    // umask returns the previous mask while setting the new one. The mask belongs to the whole
    // process, so the destructor has to put it back.
    CommonUmask() : saved_(::umask(022)) {}
    ~CommonUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(OpenWorkingFile, CreatesClosedAndNarrowsWhatWasMoreOpen) {
    CommonUmask umask;
    TempDirectory dir;
    const struct {
        std::optional<mode_t> before;  // none: the file is new
        mode_t mode;
        mode_t after;
    } cases[] = {
        {std::nullopt, kWorkingFileMode, 0640},
        {0644, kWorkingFileMode, 0640},
        {0666, kWorkingFileMode, 0640},
        {0600, kWorkingFileMode, 0600},  // never widened
        {0400, kWorkingFileMode, 0400},
        {0644, kSecretFileMode, 0600},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = dir.file("f" + std::to_string(i));
        if (cases[i].before) {
            // The mode of a newly written file depends on the umask, so chmod then sets the exact
            // starting mode.
            writeFile(path, "older\n");
            ::chmod(path.c_str(), *cases[i].before);
        }
        const int fd = openWorkingFile(path, O_WRONLY | O_CREAT | O_APPEND, cases[i].mode);
        ASSERT_GE(fd, 0) << "case " << i;
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        ::close(fd);
        EXPECT_EQ(modeOf(path), cases[i].after) << "case " << i;
    }
    // The stream form appends where it is asked to, and narrows as well.
    const std::string log = dir.file("log");
    writeFile(log, "one\n");
    ::chmod(log.c_str(), 0644);
    std::FILE* f = fopenWorkingFile(log, "a+");
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    // Closing flushes the stream, so the appended line is in the file when it is read back.
    std::fclose(f);
    EXPECT_EQ(readFile(log), "one\ntwo\n");
    EXPECT_EQ(modeOf(log), 0640u);
    EXPECT_EQ(fopenWorkingFile(dir.file("x"), "r"), nullptr);
}

TEST(NarrowFileModeAt, FollowsNoLinkAndTakesAMissingFile) {
    TempDirectory dir;
    const std::string target = dir.file("target");
    writeFile(target, "x");
    ::chmod(target.c_str(), 0644);
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link").c_str()), 0);
    narrowFileModeAt(dir.file("link"));
    // Had the link been followed, the target would now be 0640.
    EXPECT_EQ(modeOf(target), 0644u);
    narrowFileModeAt(dir.file("missing"));
    narrowFileModeAt(target);
    EXPECT_EQ(modeOf(target), 0640u);
}

// Every way a log or a tool's log is written: opened, rotated at start or at
// its bound, appended to by a started tool.
TEST(WorkingFileModes, LogsTheirBackupsAndToolLogsAreNarrowed) {
    CommonUmask umask;
    TempDirectory dir;
    const auto older = [&](const std::string& name) {
        // Writes 65 bytes, more than the bounds of 32 and 16 used below, so both bounded logs are
        // due for rotation.
        writeFile(dir.file(name), std::string(64, 'x') + "\n");
        ::chmod(dir.file(name).c_str(), 0644);
        return dir.file(name);
    };
    {
        // Both logs live in an inner scope, so they are closed before the modes are compared.
        LogFile log;
        ASSERT_TRUE(log.open(older("open.log"), "a+"));
        LogFile rotating;
        ASSERT_TRUE(rotating.open(older("bound.log"), "a", LogOptions{32, true}));
        rotating.write("past the bound\n");
    }
    rotateLog(older("start.log"), dir.file("start.bak"));
    rotateLogAtBound(older("tool.log"), 16);
    // The rotation above moved the first tool.log to tool.bak, so a second one is made for the
    // tool to append to.
    ProcessSpec launch = toolSpec({"/bin/true"}, "", older("tool.log"));
    ASSERT_EQ(runTool(launch).status, 0);
    ASSERT_EQ(runTool(toolSpec({"/bin/true"}, "", dir.file("new.log"))).status, 0);
    for (const char* name : {"open.log", "bound.log", "bound.bak", "start.bak", "tool.log", "tool.bak",
                             "new.log"})
        EXPECT_EQ(modeOf(dir.file(name)), 0640u) << name;
}

}  // namespace
