// -p and -z in a working directory laid out as the installation's base
// directory, with the real 7z behind KVO/7z.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/process.h"
#include "export/tests/export_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "pack-Secret-77";

// Takes the first PATH directory that holds an executable 7z, so the order of PATH decides which
// one is used. The fallback path is returned without a check.
std::string realSevenZip() {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string dir;
    while (std::getline(path, dir, ':'))
        if (access((dir + "/7z").c_str(), X_OK) == 0) return dir + "/7z";
    return "/usr/bin/7z";
}

// Returns standard output alone: the exit code is dropped and standard error goes to /dev/null. A
// tool that fails therefore shows up as empty or short text, which the wrong-password check relies
// on.
std::string runTool(const std::vector<std::string>& argv, const std::optional<std::string>& input = {}) {
    ProcessSpec launch(argv);
    launch.output = ChildOutput::Capture;
    launch.errorToDevNull = true;
    launch.input = input;
    return runProcess(launch).output;
}

// name -> encrypted, from the archiver's technical listing.
std::map<std::string, bool> entries(const std::string& archive) {
    std::istringstream listing(runTool({realSevenZip(), "l", "-slt", archive}, std::string()));
    std::map<std::string, bool> found;
    std::string line, name;
    bool first = true;
    while (std::getline(listing, line)) {
        // A prefix test: with start position 0, rfind can only match at the beginning of the line.
        // The prefix is seven characters long, hence substr(7).
        if (line.rfind("Path = ", 0) == 0) {
            name = line.substr(7);
            // The first Path line names the archive, not an entry. Clearing the name also makes an
            // Encrypted line that follows it count for nothing.
            if (first) name.clear();  // the archive itself
            first = false;
            // Entries start as unencrypted and are flipped by a later "Encrypted = +" line, so
            // this depends on Path coming before Encrypted within each block of the listing.
            if (!name.empty()) found[name] = false;
        } else if (line.rfind("Encrypted = +", 0) == 0 && !name.empty()) {
            found[name] = true;
        }
    }
    return found;
}

// The switch -so sends the entry's bytes to standard output, so they can be compared directly with
// a file's content. The password goes in as one line of standard input; tests pass an empty one
// for archives that are not encrypted.
std::string extract(const std::string& archive, const std::string& name, const std::string& password) {
    return runTool({realSevenZip(), "x", "-so", archive, name}, password + "\n");
}

// sha256sum prints the digest first and the file name after it. The digest is 256 bits, which
// makes 64 hexadecimal digits.
std::string sha256sum(const std::string& file) {
    return runTool({"/usr/bin/sha256sum", file}).substr(0, 64);
}

// `text` as a regular expression that matches it alone.
std::string literal(const std::string& text) {
    // Puts a backslash before each character that is special in a regular expression; $& stands
    // for the matched character. For example, "p.pcf" becomes "p\.pcf". Slashes stay as they are.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The fresh file that an archive goes into: a file of the run's own in a
// folder beside the target, as printed in the zipCmd line.
std::string freshFilePattern(const std::string& target) {
    // Because literal() leaves slashes alone, the last one can still be searched for in the
    // escaped text. For KVO/tmp/p.pcf the result matches KVO/tmp/p.pcf.partial-, six letters or
    // digits, then /p.pcf.partial. A target without a slash also works, since npos + 1 is 0 and
    // the whole text becomes the name.
    const std::string quoted = literal(target);
    const std::string name = quoted.substr(quoted.rfind('/') + 1);
    return quoted + R"(\.partial-[A-Za-z0-9]{6}/)" + name + R"(\.partial)";
}

// Whatever a run left beside its targets in `dir`.
std::vector<std::string> partialFiles(const std::string& dir) {
    // Looks at one directory level only, which is enough because the fresh file's folder itself
    // has .partial in its name. Directory order is unspecified, so the result is good for
    // comparing with an empty list, not with a list of several names.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".partial") != std::string::npos)
            found.push_back(entry.path().filename());
    return found;
}

class PackedExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // create_directory makes a single level, so KVO has to come before its two subdirectories.
        for (const char* d : {"KVO", "KVO/cfg", "KVO/tmp"}) fs::create_directory(dir_.file(d));
        fs::copy_file(DEVICE_TEMPLATE, dir_.file("KVO/cfg/device_config_template.xml"));
        std::ofstream(dir_.file("KVO/cfg/archive.pwd")) << kPassword << "\n";
        // A symbolic link lets a test remove or replace the archiver without touching the
        // installed one.
        fs::create_symlink(realSevenZip(), dir_.file("KVO/7z"));
        database({0, 1});
    }
    // The changes run after the statements that build the tree, so their UPDATE and DELETE
    // conditions find the rows already in place.
    void database(const std::vector<int>& devices, const std::string& changes = "") {
        createTestDatabase(dir_.file("KVO/cfg/ZelConfig.db"), installedTreeSql(devices) + changes);
    }
    void archiver(const std::string& script) {
        // KVO/7z starts as a link to the real 7z. Without this removal the stream below would
        // follow the link and try to overwrite the installed program.
        fs::remove(dir_.file("KVO/7z"));
        // The stream is a temporary and closes at the end of the statement, so the script is
        // complete on disk before it is made executable and started.
        std::ofstream(dir_.file("KVO/7z")) << script;
        chmod(dir_.file("KVO/7z").c_str(), 0755);
    }
    // Runs with the temporary directory as working directory, which is why arguments such as
    // KVO/tmp/p.pcf are relative while the tests read the same files through dir_ or tmp().
    EmittraRun run(const std::vector<std::string>& args) { return runEmittraProgram(args, dir_.path()); }
    std::string tmp(const std::string& name) { return dir_.file("KVO/tmp/" + name); }

    TempDirectory dir_;
};

TEST_F(PackedExportsTest, ProjectOfTwoDevices) {
    // Frontgate's command line, in the base directory.
    const EmittraRun r = run({"-c", "KVO/cfg/ZelConfig.db", "-d", "KVO/cfg/ZelConfigDefaultValues.db", "-t",
                              "KVO/cfg/device_config_template.xml", "-p", "KVO/tmp/KVOSystem.pcf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string pcf = tmp("KVOSystem.pcf");
    // The maps are compared whole, so an extra entry fails the test just as a missing or
    // unencrypted one does. Device 0 has no number in device.xml, while device-config0.xml does
    // carry it.
    const std::map<std::string, bool> expected = {
        {"device-config0.xml", true}, {"device-config1.xml", true}, {"device.xml", true},
        {"device1.xml", true},        {"display-config.xml", true}, {"meta", true},
        {"system-config.xml", true},
    };
    EXPECT_EQ(entries(pcf), expected);

    // The expected text is built from the files that the run leaves in expProject. The meta entry
    // lists checksums for system-config.xml and the device-config files only; device.xml,
    // device1.xml and display-config.xml have no line there.
    const std::string t = tmp("expProject/");
    EXPECT_EQ(extract(pcf, "meta", kPassword),
              "# ZELConfigExport\n" + sha256sum(t + "system-config.xml") + "  ./system-config.xml\n" +
                  sha256sum(t + "device-config0.xml") + "  ./device-config0.xml\n" +
                  sha256sum(t + "device-config1.xml") + "  ./device-config1.xml\n");
    EXPECT_EQ(extract(pcf, "system-config.xml", kPassword), readFile(t + "system-config.xml"));
    EXPECT_NE(readFile(t + "device1.xml").find("<deviceTyp>32870</deviceTyp>\r\n"), std::string::npos);
    EXPECT_EQ(extract(pcf, "meta", "wrong password"), "");

    // Emittra's lines stand before the archiver's, although both go to one file.
    const std::string zipCmd = "zipCmd: " + literal(dir_.file("KVO/7z")) + " a -tzip -p " +
                               freshFilePattern("KVO/tmp/KVOSystem.pcf") + " " +
                               literal(dir_.file("KVO/tmp/expProject/*")) + "\n";
    // The pattern is tied to the start of the output but open at its end, so whatever the archiver
    // prints after the zipCmd line is not restricted.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("^Create PCF Export file in: KVO/tmp/KVOSystem\\.pcf\nProcess returned 0\n" + zipCmd)))
        << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    EXPECT_EQ(partialFiles(tmp("")), std::vector<std::string>{});
}

TEST_F(PackedExportsTest, TheDeviceListEndsAtTheFirstDeviceThatIsNotConfigured) {
    // A gap ends the list: with devices 0 and 2 only device 0 is exported. A deviceType of 0
    // counts as a gap too, so in the second case device 2 is left out although its rows are
    // complete. With no device at all the project is still packed, with its three fixed files.
    const struct {
        std::vector<int> devices;
        const char* changes;
        std::vector<std::string> files;  // besides system-config.xml, display-config.xml, meta
    } cases[] = {
        {{0, 2}, "", {"device-config0.xml", "device.xml"}},
        {{0, 1, 2}, "UPDATE dataItems SET value = '0' WHERE nodeId = 100 AND listIndex = 1 AND key = 'deviceType';",
         {"device-config0.xml", "device.xml"}},
        {{}, "", {}},
        {{0, 1, 2, 3}, "",
         {"device-config0.xml", "device-config1.xml", "device-config2.xml", "device-config3.xml", "device.xml",
          "device1.xml", "device2.xml", "device3.xml"}},
    };
    for (const auto& c : cases) {
        database(c.devices, c.changes);
        fs::create_directories(tmp("expProject"));
        // If the export packed whatever lies in the folder, this file would appear among the
        // entries and break the comparison of names below.
        std::ofstream(tmp("expProject/stale.xml")) << "left from an earlier run";
        fs::remove(tmp("p.pcf"));
        const EmittraRun r = run({"-p", "KVO/tmp/p.pcf"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> files = c.files;
        for (const char* always : {"display-config.xml", "meta", "system-config.xml"}) files.push_back(always);
        // The names read from the archive come out of a std::map and are therefore sorted; the
        // expected list has to be in the same order.
        std::sort(files.begin(), files.end());
        std::vector<std::string> names;
        for (const auto& [name, encrypted] : entries(tmp("p.pcf"))) names.push_back(name);
        EXPECT_EQ(names, files) << c.changes << c.devices.size();
        const std::string meta = extract(tmp("p.pcf"), "meta", kPassword);
        // Two lines are there in each case, the heading and the one for system-config.xml, and
        // each device-config file adds one. Devices 0 and 2 give 2 + 1 = 3 lines, the four devices
        // give 2 + 4 = 6.
        EXPECT_EQ(std::count(meta.begin(), meta.end(), '\n'), 2 + std::count_if(files.begin(), files.end(), [](auto& f) {
                                                                   return f.rfind("device-config", 0) == 0;
                                                               }));
    }
}

TEST_F(PackedExportsTest, DeviceArchiveHoldsTheDevicesOfThisRunOnly) {
    const std::string archive = tmp("device_to_rvlp.7z");
    const EmittraRun r = run({"-z", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(entries(archive), (std::map<std::string, bool>{{"device1_rvlp_new.xml", false},
                                                             {"device_rvlp_new.xml", false}}));
    const std::string t = dir_.file("KVO/tmp/RVLZipExport/");
    // The random part of the fresh file's name cannot be compared literally, so this check stops
    // right after the archive type and the regular expression below covers the rest of the line.
    EXPECT_EQ(r.out.rfind("Export parameters to: " + archive + "\nWrite: " + t + "device_rvlp_new.xml\nWrite: " + t +
                              "device1_rvlp_new.xml\nzipCmd: " + dir_.file("KVO/7z") + " a -t7z ",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" a -t7z " + freshFilePattern(archive) +
                                                    " \\./KVO/tmp/RVLZipExport/\\*\\.xml\n")))
        << r.out;
    // The folder goes away after a successful pack only; AFailedPackLeavesTheEarlierFiles expects
    // it to stay when the archiver fails.
    EXPECT_FALSE(fs::exists(tmp("RVLZipExport")));

    // The device file as -w writes it.
    ASSERT_EQ(run({"-w", "1", "d1.xml"}).exitCode, 0);
    EXPECT_EQ(extract(archive, "device1_rvlp_new.xml", ""), readFile(dir_.file("d1.xml")));

    // Device 1 is removed: its entry does not come back with the next archive.
    database({0});
    // The target is the archive of the first run. Had the archiver been pointed at it directly, it
    // would have added to it and kept the entry of device 1.
    ASSERT_EQ(run({"-z", archive}).exitCode, 0);
    EXPECT_EQ(entries(archive), (std::map<std::string, bool>{{"device_rvlp_new.xml", false}}));
}

TEST_F(PackedExportsTest, ADeviceArchiveWithoutAConfiguredDeviceIsNotPacked) {
    // The third case still has a complete device 1, but the list already ends at device 0, whose
    // deviceType row is absent, so nothing is left to pack.
    const struct {
        std::vector<int> devices;
        const char* changes;
    } cases[] = {
        {{}, ""},
        {{0}, "UPDATE dataItems SET value = '0' WHERE nodeId = 100 AND listIndex = 0 AND key = 'deviceType';"},
        {{0, 1}, "DELETE FROM dataItems WHERE nodeId = 100 AND listIndex = 0 AND key = 'deviceType';"},
    };
    for (const auto& c : cases) {
        database(c.devices, c.changes);
        std::ofstream(tmp("earlier.7z")) << "earlier archive";
        const EmittraRun r = run({"-z", "KVO/tmp/earlier.7z"});
        EXPECT_EQ(r.exitCode, 255) << c.changes;
        EXPECT_EQ(r.err, "exception: no configured device: the device archive would hold no device file\n");
        EXPECT_EQ(readFile(tmp("earlier.7z")), "earlier archive");
        // No zipCmd line means that the export gave up before it reached the archiver, not that
        // packing failed.
        EXPECT_EQ(r.out.find("zipCmd"), std::string::npos) << r.out;
        EXPECT_EQ(partialFiles(tmp("")), std::vector<std::string>{});
    }
}

TEST_F(PackedExportsTest, AFailedPackLeavesTheEarlierFiles) {
    std::ofstream(tmp("earlier.pcf")) << "earlier project";
    std::ofstream(tmp("earlier.7z")) << "earlier archive";
    archiver("#!/bin/sh\necho 'stand-in archiver'\nexit 2\n");
    const struct {
        std::vector<std::string> args;
        std::string file, content;
    } cases[] = {
        {{"-p", "KVO/tmp/earlier.pcf"}, "earlier.pcf", "earlier project"},
        {{"-z", "KVO/tmp/earlier.7z"}, "earlier.7z", "earlier archive"},
    };
    for (const auto& c : cases) {
        const EmittraRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err, "exception: Packing parameter file failed\n");
        EXPECT_EQ(readFile(tmp(c.file)), c.content);
        EXPECT_EQ(partialFiles(tmp("")), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::exists(tmp("RVLZipExport/device_rvlp_new.xml"))) << "kept after a failure";

    // No archiver at all: the listing cannot start, the packing fails.
    fs::remove(dir_.file("KVO/7z"));
    EXPECT_EQ(run({"-p", "KVO/tmp/earlier.pcf"}).err, "exception: Could not execute process\n");
    EXPECT_EQ(run({"-z", "KVO/tmp/earlier.7z"}).err, "exception: Packing parameter file failed\n");
    EXPECT_EQ(readFile(tmp("earlier.7z")), "earlier archive");

    // A configured device that cannot be written ends the archive export early.
    fs::create_symlink(realSevenZip(), dir_.file("KVO/7z"));
    // Device 1 keeps its deviceType and so still counts as configured. It is not skipped as a gap;
    // writing its file fails for want of devicePresent.
    database({0, 1}, "DELETE FROM dataItems WHERE nodeId = 100 AND listIndex = 1 AND key = 'devicePresent';");
    const EmittraRun missing = run({"-z", "KVO/tmp/earlier.7z"});
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(missing.err, "no data for configuration (device 1) present \n");
    EXPECT_EQ(readFile(tmp("earlier.7z")), "earlier archive");
    EXPECT_EQ(missing.out.find("zipCmd"), std::string::npos);
}

TEST_F(PackedExportsTest, ThePasswordTravelsOnStandardInputOnly) {
    // A recording wrapper in place of KVO/7z: its arguments, then the real 7z.
    archiver("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\nexec " + realSevenZip() + " \"$@\"\n");
    const EmittraRun r = run({"-p", "KVO/tmp/KVOSystem.pcf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string args = readFile(dir_.file("KVO/7z.args"));
    // The line break right after -p shows that the switch is bare, with no password attached to
    // it.
    EXPECT_NE(args.find("-tzip\n-p\n"), std::string::npos) << args;
    EXPECT_EQ(args.find(kPassword), std::string::npos);
    EXPECT_EQ((r.out + r.err).find(kPassword), std::string::npos);
    EXPECT_NE(extract(tmp("KVOSystem.pcf"), "meta", kPassword), "") << "packed with the password";

    const struct {
        const char* content;  // nullptr: no file
        std::string err;
    } cases[] = {
        {nullptr, "exception: archive password file " + dir_.file("KVO/cfg/archive.pwd") +
                      " cannot be read: No such file or directory\n"},
        {"\n", "exception: archive password file " + dir_.file("KVO/cfg/archive.pwd") + " holds no password\n"},
    };
    for (const auto& c : cases) {
        // The file is removed before each case, so the nullptr case really runs without one.
        fs::remove(dir_.file("KVO/cfg/archive.pwd"));
        if (c.content) std::ofstream(dir_.file("KVO/cfg/archive.pwd")) << c.content;
        const EmittraRun failed = run({"-p", "KVO/tmp/none.pcf"});
        EXPECT_EQ(failed.exitCode, 255);
        EXPECT_EQ(failed.err, c.err);
        EXPECT_FALSE(fs::exists(tmp("none.pcf")));
    }
}

}  // namespace
