// The exporter and importer runs with the tool double in the tree, and the
// preparation of a read-out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configdb/testing/test_database.h"
#include "devicelink/paramimage/read_out_files.h"
#include "devicelink/paramimage/tests/recording_log.h"
#include "devicelink/paramimage/tool_runs.h"

namespace paramimage {
namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Builds a small installation in a temporary directory, with the tool double under both tool
// names. The double is copied, not linked, because it finds its directory and name through
// /proc/self/exe, which resolves a symbolic link to its target.
class ToolTree : public ::testing::Test {
protected:
    void SetUp() override {
        paths.base = dir.path();
        // The parent stands first in the list, since mkdir creates one level only.
        for (const char* d : {"/KVO", "/KVO/cfg", "/KVO/tmp"}) ::mkdir((dir.path() + d).c_str(), 0755);
        for (const char* tool : {"Emittra", "Ingestra"})
            std::filesystem::copy_file(TOOL_DOUBLE, paths.kvo(tool));
    }
    // The double appends to this file, so comparing the whole text also shows that the tool ran
    // just once.
    std::string args(const char* tool) { return readFile(paths.tmp(std::string(tool) + ".args")); }

    TempDirectory dir;
    InstallPaths paths;
    RecordingLog log;
};

TEST_F(ToolTree, ExporterRunsInTheBaseDirectoryAndReplacesTheArchive) {
    put(archiveToModule(paths), "stale");
    // The double copies this file to the path after "-z", so the new content can only come from
    // the run itself.
    put(paths.tmp("fixture_archive"), "fresh archive");
    put(paths.tmp("exportZip.log"), "earlier run\n");
    EXPECT_EQ(runExporter(paths, log).status, 0);
    const std::string& B = paths.base;
    EXPECT_EQ(args("Emittra"), B + "/KVO/Emittra\n-c\n" + B + "/KVO/cfg/ZelConfig.db\n-d\n" + B +
                                   "/KVO/cfg/ZelConfigDefaultValues.db\n-t\n" + B +
                                   "/KVO/cfg/device_config_template.xml\n-z\n" + B +
                                   "/KVO/tmp/device_to_rvlp.7z\ncwd=" + B + "\nend\n");
    EXPECT_EQ(readFile(archiveToModule(paths)), "fresh archive");
    EXPECT_EQ(readFile(paths.tmp("exportZip.log")), "earlier run\nEmittra double ran\n");
    EXPECT_EQ(log.text, "");
}

// A failed export leaves no archive behind to be sent, and says so.
TEST_F(ToolTree, AFailedExportLeavesNoStaleArchive) {
    // No fixture_archive is put in place, so the double writes no archive. The stale one can
    // therefore only disappear through the deletion before the run.
    put(archiveToModule(paths), "stale");
    put(paths.tmp("Emittra.exit"), "255");
    EXPECT_EQ(runExporter(paths, log).status, -1);
    EXPECT_FALSE(std::filesystem::exists(archiveToModule(paths)));
    EXPECT_NE(log.text.find("Emittra: exit status -1"), std::string::npos) << log.text;
}

TEST_F(ToolTree, ImporterCommandLine) {
    // The importer's command line has "-z" but no "-t", so the double leaves the archive path
    // alone and only records its call.
    EXPECT_EQ(runImporter(paths, log).status, 0);
    const std::string& B = paths.base;
    EXPECT_EQ(args("Ingestra"), B + "/KVO/Ingestra\n-c\n" + B + "/KVO/cfg/ZelConfig.db\n-d\n" + B +
                                    "/KVO/cfg/ZelConfigDefaultValues.db\n-z\n" + B +
                                    "/KVO/tmp/device_from_rvlp.7z\n-p\n0x02\ncwd=" + B + "\nend\n");
    EXPECT_EQ(readFile(paths.tmp("importZip.log")), "Ingestra double ran\n");
}

TEST_F(ToolTree, AMissingToolIsLogged) {
    std::filesystem::remove(paths.kvo("Ingestra"));
    // The status is -1 here and also after the exit code 255 above, so the log text is what tells
    // a tool that did not start from one that failed.
    EXPECT_EQ(runImporter(paths, log).status, -1);
    EXPECT_NE(log.text.find("Ingestra: could not start"), std::string::npos) << log.text;
}

TEST_F(ToolTree, ClearReadOutFiles) {
    for (const char* f : {"device_rvlp_new.xml", "device1_rvlp_new.xml", "device2_rvlp_new.xml",
                          "device3_rvlp_new.xml", "device.xml"})
        put(paths.cfg(f), "x");
    put(archiveFromModule(paths), "old");
    FakeClock clock;
    clearReadOutFiles(paths, clock);
    for (const char* f : {"device_rvlp_new.xml", "device1_rvlp_new.xml", "device2_rvlp_new.xml",
                          "device3_rvlp_new.xml"})
        EXPECT_FALSE(std::filesystem::exists(paths.cfg(f))) << f;
    // device.xml stands beside the read-out files and must survive, which shows that the clearing
    // goes by file name and does not empty the directory.
    EXPECT_TRUE(std::filesystem::exists(paths.cfg("device.xml")));
    EXPECT_FALSE(std::filesystem::exists(archiveFromModule(paths)));
    std::string comm3 = readFile(paths.tmp("comm3.log"));
    EXPECT_NE(comm3.find(" \r\n\"alte konfiguration von RVLP loeschen.\" \r\n"), std::string::npos)
        << comm3;
}

}  // namespace
}  // namespace paramimage
