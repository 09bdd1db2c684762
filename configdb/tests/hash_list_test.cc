// The checksum list, from the real archiver's listing and from a meta file.
#include "configdb/hash_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/process.h"
#include "configdb/testing/test_database.h"

namespace {

// Starts from an empty list, so the result comes from the text alone and can be compared as a
// whole.
HashList read(const std::string& text, int mode) {
    std::istringstream in(text);
    HashList list;
    readHashList(in, mode, list);
    return list;
}

// The runner takes a program file, not a name to look up.
std::string onPath(const std::string& name) {
    std::istringstream dirs(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    // Directories are tried in PATH order and the first executable match wins.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    // With no match the bare name goes to the runner, and the caller's checks on the result have
    // to report it.
    return name;
}

// Running inside the directory lets callers pass bare file names, so both tools print the same
// names. argv is taken by value because its first element is rewritten.
ProcessResult runIn(const std::string& dir, std::vector<std::string> argv) {
    argv[0] = onPath(argv[0]);
    ProcessSpec launch;
    launch.argv = std::move(argv);
    launch.workingDirectory = dir;
    launch.output = ChildOutput::Capture;
    return runProcess(launch);
}

TEST(HashListTest, ArchiverListingMatchesSha256sum) {
    TempDirectory dir;
    std::ofstream(dir.file("system-config.xml")) << "<Config/>\r\n";
    std::ofstream(dir.file("device-config0.xml")) << "device zero";
    // Writing nothing still creates the file; an empty file has a checksum and must be listed too.
    std::ofstream(dir.file("device-config1.xml")) << "";
    const std::vector<std::string> files{"system-config.xml", "device-config0.xml", "device-config1.xml"};

    std::vector<std::string> argv{"7z", "h", "-scrcsha256"};
    argv.insert(argv.end(), files.begin(), files.end());
    const ProcessResult listing = runIn(dir.path(), argv);
    ASSERT_TRUE(listing.started) << listing.startError;
    ASSERT_EQ(listing.exitCode, 0) << listing.output;

    std::vector<std::string> sumArgv{"sha256sum"};
    sumArgv.insert(sumArgv.end(), files.begin(), files.end());
    const ProcessResult sums = runIn(dir.path(), sumArgv);
    ASSERT_EQ(sums.exitCode, 0);
    HashList expected;
    std::istringstream lines(sums.output);
    // Splitting at whitespace works because none of the three names contains a blank.
    for (std::string hash, name; lines >> hash >> name;) expected[name] = hash;
    // Guards the comparison below: two empty lists would also be equal.
    ASSERT_EQ(expected.size(), 3u);

    // The totals under the second dashed line are not read.
    EXPECT_EQ(read(listing.output, kHashListArchiver), expected);
    // The row carries a real checksum, so the absent header alone keeps it out of the list.
    EXPECT_TRUE(read("no header here\n" + expected.begin()->second + " 3 a\n", kHashListArchiver).empty());
}

TEST(HashListTest, MetaFile) {
    const std::string hashA(64, 'a');
    const std::string hashB = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";
    const std::string meta =
        "# ZELConfigExport\n" +
        hashA + "  ./system-config.xml\n" +
        hashB + "  ./Device-Config1.xml\r\n" +
        "# a comment between entries\n" +
        "no-blank-in-this-line\n" +
        std::string(64, 'c') + "  ./system-config.xml\n" +  // the first entry counts
        "----\n" +
        hashA + "  ./after-the-end.xml\n";
    // Hashes come out in lower case while names keep theirs; the leading "./" and the carriage
    // return are dropped. A line without a blank is skipped, and the dashed line ends the reading.
    const HashList list = read(meta, kHashListMeta);
    EXPECT_EQ(list, (HashList{{"system-config.xml", hashA},
                              {"Device-Config1.xml",
                               "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}));
}

TEST(HashListTest, EntryWithoutANameIsTheEmptyName) {
    // The same entry, with and without the line feed of a last line.
    const std::string hash(64, 'e');
    for (int mode : {kHashListMeta, kHashListArchiver}) {
        // The archiver's row has a size column between hash and name, so its name is missing after
        // the second gap.
        const std::string entry = mode == kHashListArchiver ? hash + "   12  " : hash + "  ";
        const std::string head = mode == kHashListArchiver ? "SHA256  Size  Name\n---- ----\n" : "";
        for (const char* end : {"\n", ""})
            EXPECT_EQ(read(head + entry + end, mode), (HashList{{"", hash}})) << mode << "/" << *end;
    }
}

TEST(HashListTest, LongLinesArriveInPieces) {
    // A name past the 1023rd character comes in a second piece, which is an
    // entry line of its own.
    const std::string line = std::string(64, 'd') + "  ./" + std::string(1100, 'n') + "\n";
    const HashList list = read(line, kHashListMeta);
    ASSERT_EQ(list.size(), 1u);
    // The first piece holds 64 hash characters, two blanks and "./", leaving 1023 - 68 = 955 for
    // the name. The other 145 characters contain no blank, so the second piece adds no entry.
    EXPECT_EQ(list.begin()->first.size(), 1023u - 64u - 4u);
}

}  // namespace
