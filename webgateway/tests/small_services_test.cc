/*
 * Checks the gateway's small helpers against real files and processes. Apart from the test of the
 * pure line parser, the tests work in a fresh TempDirectory. The file tests write an input, call a
 * helper that puts its result into a string, and compare that text or search it. The process tests
 * run a copy of the idle stub, since processes are told apart by the path of their program file.
 * Their steps build on each other, so the order of start, poll and stop calls matters.
 */
#include "webgateway/small_services.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/log_file.h"
#include "common/process.h"
#include "common/testing/test_files.h"
#include "webgateway/elf_version.h"
#include "webgateway/lineward_process.h"

// The text starts two characters after the first colon, whatever the skipped character is:
// "WebGUI:v1.2.3" loses its 'v'. Without a colon only the first character goes, so "x" gives an
// empty string.
TEST(WebVersion, FromTheFirstLine) {
    struct Case {
        const char* line;
        const char* version;
    } cases[] = {
        {"WebGUI: v1.2.3", "v1.2.3"}, {"WebGUI:v1.2.3", "1.2.3"}, {"a: b: c", "b: c"},
        {"v1.2.3", "1.2.3"},          {"WebGUI:", ""},            {"WebGUI: ", ""},
        {"x", ""},                    {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(webVersionFromLine(c.line), c.version) << c.line;
}

TEST(VersionReply, ReadsLinewardsVersionSection) {
    TempDirectory dir;
    // The expected v="2.0.1" shows that the CR is dropped and the second line ignored.
    writeFile(dir.file("web_version.txt"), "WebGUI: 2.0.1\r\nsecond line\n");
    std::string out;
    buildVersionReply(IDLE_STUB_PATH, dir.file("web_version.txt"), out);
    EXPECT_EQ(out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<SwVerResponse>"
              "\n\t<Version prog=\"KVO-DLR-Brenvalt\" v=\"v3.4.3\" />"
              "\n\t<Version prog=\"Frontgate\" v=\"v3.5.3\" />"
              "\n\t<Version prog=\"LinewardStub\" v=\"v9.8.7\" />"
              "\n\t<Version prog=\"WebGUI\" v=\"2.0.1\" />"
              "\n</SwVerResponse>");
}

TEST(VersionReply, MissingFilesAndSections) {
    TempDirectory dir;
    std::string out;
    // No Lineward, no web_version.txt.
    buildVersionReply(dir.file("Lineward"), dir.file("web_version.txt"), out);
    EXPECT_NE(out.find("<Version prog=\"no data\" v=\"no data\" />"), std::string::npos) << out;
    EXPECT_NE(out.find("<Version prog=\"WebGUI\" v=\"\" />"), std::string::npos) << out;
    // Files that are not ELF, or ELF without the section.
    writeFile(dir.file("text"), "FileDescription=x\n");
    EXPECT_EQ(readVersionString(dir.file("text"), "FileDescription"), "no data");
    EXPECT_EQ(readVersionString("/bin/true", "FileDescription"), "no data");
    // An empty string means the section was read but gave no value for this key; "no data" means
    // there was no section to read.
    EXPECT_EQ(readVersionString(IDLE_STUB_PATH, "CompanyName"), "");
    // A truncated copy of an ELF file is refused, not read past its end.
    const std::string whole = readFile(IDLE_STUB_PATH);
    // 200 bytes still hold the whole ELF header (52 or 64 bytes), so the refusal must come from
    // checking what the header points to.
    writeFile(dir.file("cut"), whole.substr(0, 200));
    EXPECT_EQ(readVersionString(dir.file("cut"), "FileVersion"), "no data");
}

TEST(DiagFile, LinesWithTabsAndMissingFile) {
    TempDirectory dir;
    std::string out = "head";
    EXPECT_EQ(readDiagFile(dir.file("zel_diag"), out), -1);
    EXPECT_EQ(out, "head");
    writeFile(dir.file("zel_diag"), "Grundmodul RVL Version: 5.1g\n build date: 7 (s)\r\nlast");
    out.clear();
    EXPECT_EQ(readDiagFile(dir.file("zel_diag"), out), 0);
    // A tab follows each line after its line end, which is kept as it was; a last line without a
    // line end gets one too.
    EXPECT_EQ(out, "Grundmodul RVL Version: 5.1g\n\t build date: 7 (s)\r\n\tlast\t");
}

TEST(ComPorts, ListsTheInstallationsPortLinks) {
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("KVO/dev"));
    std::filesystem::create_symlink("/dev/null", dir.file("KVO/dev/COM7"));
    std::string out;
    const int count = listComPorts(dir.path(), out);
    // Only a lower bound, so further ports in the list do not fail the test.
    EXPECT_GE(count, 1);
    EXPECT_NE(out.find("/dev/null\tCOM7\t"), std::string::npos) << out;
}

TEST(LinewardProcess, StartedOnceStoppedAndNeverSignalledAfterReaping) {
    TempDirectory dir;
    LogFile log;
    // The private copy has a path of its own, so processesRunning(program) finds only what this
    // test started.
    const std::string program = dir.file("Lineward");
    std::filesystem::copy_file(IDLE_STUB_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    LinewardProcess lineward(program, dir.path());
    EXPECT_FALSE(lineward.pollExit());
    lineward.startIfNone(log);
    ASSERT_TRUE(lineward.running());
    const pid_t first = lineward.pid();
    lineward.startIfNone(log);  // a second login
    EXPECT_EQ(lineward.pid(), first);
    EXPECT_EQ(processesRunning(program), std::vector<pid_t>{first});
    // pollExit() is true while the child lives, and false before a start and after a stop.
    EXPECT_TRUE(lineward.pollExit());
    lineward.stopLineward();
    EXPECT_TRUE(processesRunning(program).empty());
    EXPECT_FALSE(lineward.pollExit());

    // One that ends by itself is reaped and held: not started again, not signalled.
    lineward.startIfNone(log);
    const pid_t second = lineward.pid();
    ASSERT_NE(second, first);
    ::kill(second, SIGKILL);
    // pollExit() does the reaping that turns running() false; the loop allows it about 2 seconds
    // (200 times 10 ms).
    for (int i = 0; i < 200 && lineward.running(); ++i) {
        lineward.pollExit();
        usleep(10000);
    }
    EXPECT_FALSE(lineward.running());
    lineward.startIfNone(log);
    // The ended process keeps its pid here, which blocks a restart until stopLineward() clears it.
    EXPECT_EQ(lineward.pid(), second);
    lineward.stopLineward();
    lineward.startIfNone(log);  // after the next logout and login
    EXPECT_TRUE(lineward.running());
    lineward.stopLineward();
}

TEST(LinewardProcess, LeftoversOfThisInstallationAreEnded) {
    TempDirectory dir;
    const std::string program = dir.file("Lineward");
    std::filesystem::copy_file(IDLE_STUB_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ProcessSpec launch;
    launch.argv = {program};
    const pid_t pid = startProcess(launch);
    ASSERT_GT(pid, 0);
    // The same program under another path, to show that the path decides and not the content.
    const pid_t other = startProcess(ProcessSpec{{IDLE_STUB_PATH}});
    ASSERT_GT(other, 0);
    // A leftover is no child of the new Frontgate: reap ours from here.
    LinewardProcess(program, dir.path()).endLeftovers();
    ProcessResult r;
    EXPECT_TRUE(waitProcessFor(pid, 5000, r));
    EXPECT_FALSE(waitProcessFor(other, 0, r));  // another program file is left alone
    stopChild(other);
}
