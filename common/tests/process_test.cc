/*
 * Runs small real programs, mostly /bin/sh scripts, to check how children are started, fed,
 * limited and ended. A ProcessSpec describes the launch; runProcess waits and returns a
 * ProcessResult, while startProcess returns a pid that stopChild later ends. runTool works from
 * the same spec but condenses the outcome into a status and a failure text. Further tests check
 * that settings made for a child leave the parent's umask and file size limit as they were.
 */
#include "common/process.h"

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

TEST(Process, ExitCodesReadAsSigned8Bit) {
    struct Case { const char* script; int code; bool signaled; };
    // Exit status 255 is -1 as a signed byte, the same code a killed child gets, so only the
    // signaled flag tells the two apart.
    const Case cases[] = {
        {"exit 0", 0, false}, {"exit 22", 22, false}, {"exit 255", -1, false},
        {"kill -KILL $$", -1, true},
    };
    for (const auto& c : cases) {
        ProcessResult r = runProcess({{"/bin/sh", "-c", c.script}});
        EXPECT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, c.code) << c.script;
        EXPECT_EQ(r.signaled, c.signaled) << c.script;
    }
}

TEST(Process, ArgumentsAreNotInterpreted) {
    // With no shell between, the semicolon, the variable and the star must reach echo as plain
    // characters.
    ProcessSpec launch{{"/bin/echo", "a;b", "$HOME", "*"}};
    launch.output = ChildOutput::Capture;
    ProcessResult r = runProcess(launch);
    EXPECT_EQ(r.output, "a;b $HOME *\n");
    EXPECT_TRUE(r.outputComplete);
}

TEST(Process, StandardErrorCapturedApartFromTheOutput) {
    // More than a pipe holds on each stream, so neither may wait for the other.
    ProcessSpec launch({"/bin/sh", "-c",
                        "i=0; while [ $i -lt 3000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done"});
    launch.output = ChildOutput::Capture;
    launch.captureError = true;
    const ProcessResult r = runProcess(launch);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.outputComplete);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    // Together with the last line's presence it shows that neither end of the stream was lost.
    EXPECT_EQ(r.output.rfind("out0\n", 0), 0u);
    EXPECT_EQ(r.errorOutput.rfind("err0\n", 0), 0u);
    EXPECT_NE(r.output.find("out2999\n"), std::string::npos);
    EXPECT_NE(r.errorOutput.find("err2999\n"), std::string::npos);
    EXPECT_EQ(r.output.find("err"), std::string::npos);
}

TEST(Process, InputWorkingDirectoryAndAppendedLog) {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/proc_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string log = std::string(dir) + "/tool.log";
    {
        std::ofstream(log) << "before\n";
    }
    // Each part of the script proves one setting: read takes the line from the input, pwd prints
    // the working directory, and "before" still standing in the log shows that output was
    // appended.
    ProcessSpec launch{{"/bin/sh", "-c", "read x; echo \"$x\"; pwd"}};
    launch.workingDirectory = dir;
    launch.output = ChildOutput::AppendToFile;
    launch.outputPath = log;
    launch.input = std::string("secret\n");
    ProcessResult r = runProcess(launch);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(log), "before\nsecret\n" + std::string(dir) + "\n");
    std::remove(log.c_str());
    rmdir(dir);
}

TEST(Process, NoDescriptorLeaksIntoTheChild) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // deliberately without close-on-exec
    // Were the two pipe ends inherited, the count would be 6.
    ProcessSpec launch{{"/bin/sh", "-c", "ls /proc/self/fd | wc -l"}};
    launch.output = ChildOutput::Capture;
    ProcessResult r = runProcess(launch);
    // 0, 1, 2 and the descriptor ls itself holds open on the directory
    EXPECT_EQ(r.output, "4\n");
    close(fds[0]);
    close(fds[1]);
}

TEST(Process, MissingProgramIsNotStarted) {
    ProcessResult r = runProcess({{"/nonexistent/tool"}});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.startError.empty());
}

TEST(Process, StopChildEndsAndReaps) {
    pid_t pid = startProcess({{"/bin/sleep", "30"}});
    ASSERT_GT(pid, 0);
    // The sleep would last 30 seconds, so a signaled result shows that stopChild ended it rather
    // than that it ran out.
    ProcessResult r = stopChild(pid, 1000);
    EXPECT_TRUE(r.signaled);
}

TEST(Process, FindsProcessesByProgramFile) {
    pid_t pid = startProcess({{"/bin/sleep", "30"}});
    ASSERT_GT(pid, 0);
    auto found = processesRunning("/bin/sleep");
    // Other sleeps may be running on the machine, so only the presence of this pid is checked, not
    // the size of the list.
    EXPECT_NE(std::find(found.begin(), found.end(), pid), found.end());
    stopChild(pid, 1000);
}

TEST(Process, ToolRunStatusAndFailureText) {
    // A status of -1 has three causes: exit status 255, a signal, or a program that never started.
    // The failure text tells them apart, and started is false only for the last.
    struct Case { const char* script; int status; bool started; const char* failure; };
    const Case cases[] = {
        {"exit 0", 0, true, ""},
        {"exit 3", 3, true, "/bin/sh: exit status 3"},
        {"exit 255", -1, true, "/bin/sh: exit status -1"},
        {"kill -KILL $$", -1, true, "/bin/sh: ended by a signal"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool({{"/bin/sh", "-c", c.script}});
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.started, c.started) << c.script;
        EXPECT_EQ(run.failure, c.failure) << c.script;
    }
    const ToolRun missing = runTool({{"/nonexistent/tool"}});
    EXPECT_EQ(missing.status, -1);
    EXPECT_FALSE(missing.started);
    // Only the start is compared, since the system's reason follows it.
    EXPECT_EQ(missing.failure.rfind("/nonexistent/tool: could not start: ", 0), 0u) << missing.failure;
}

TEST(Process, ToolSpecAppendsToTheLogInItsDirectory) {
    char dir[] = "/tmp/proc_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string log = std::string(dir) + "/tool.log";
    std::ofstream(log) << "before\n";
    // readlink shows what the tool has as standard input: with no input given it is /dev/null, so
    // a tool that reads meets the end at once and does not wait.
    const ProcessSpec launch = toolSpec({"/bin/sh", "-c", "pwd; readlink /proc/self/fd/0"}, dir, log);
    EXPECT_EQ(runTool(launch).status, 0);
    EXPECT_EQ(readFile(log), "before\n" + std::string(dir) + "\n/dev/null\n");
    std::remove(log.c_str());
    rmdir(dir);
}

TEST(Process, FileModeMaskWidensTheChildsUmaskOnly) {
    const mode_t parent = umask(022);
    // The mask can only take permissions away: 022 with 027 gives 027, but 077 with 027 stays 077.
    // Without a mask the child inherits the parent's umask.
    const struct {
        mode_t parent;
        std::optional<mode_t> mask;
        std::string child;
    } cases[] = {{022, std::nullopt, "0022\n"}, {022, 027, "0027\n"}, {077, 027, "0077\n"}};
    for (const auto& c : cases) {
        umask(c.parent);
        ProcessSpec launch{{"/bin/sh", "-c", "umask"}};
        launch.output = ChildOutput::Capture;
        launch.fileModeMask = c.mask;
        EXPECT_EQ(runProcess(launch).output, c.child);
        // The umask can be read only by setting it, so the same value is set again and the
        // previous one compared.
        EXPECT_EQ(umask(c.parent), c.parent) << "restored in the parent";
    }
    umask(parent);
}

TEST(Process, FileSizeLimitHoldsForTheChildOnly) {
    char dir[] = "/tmp/proc_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/out";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Also when the parent ignores the signal, the child meets it at its default.
    struct sigaction ignore{}, old{};
    // An ignored signal stays ignored across exec. Unless it is reset in the child, head would get
    // a write error and exit instead of being ended by the signal.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    const struct {
        // The limit is inclusive: 4096 bytes still fit, and one more brings the signal.
        int bytes;
        bool signaled;
    } cases[] = {{4096, false}, {4097, true}};
    for (const auto& c : cases) {
        // exec puts head in the shell's place, so the signal ends the very process being waited
        // for. Otherwise the shell would outlive it and return an ordinary exit status.
        ProcessSpec launch{{"/bin/sh", "-c", "exec head -c " + std::to_string(c.bytes) + " /dev/zero > " + file}};
        launch.fileSizeLimit = 4096;
        const ProcessResult r = runProcess(launch);
        EXPECT_EQ(r.signaled, c.signaled) << c.bytes;
        EXPECT_EQ(r.exitCode == 0, !c.signaled) << c.bytes;
        // Runs the command a second time; the redirection empties the file first, so the earlier
        // run's bytes do not count.
        EXPECT_EQ(runTool(launch).status == 0, !c.signaled) << c.bytes;
    }
    sigaction(SIGXFSZ, &old, nullptr);
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    std::remove(file.c_str());
    rmdir(dir);
}

TEST(Process, CommandLineText) {
    EXPECT_EQ(commandLineText({"KVO/7z", "a", "-p", "x.7z"}), "KVO/7z a -p x.7z");
}
