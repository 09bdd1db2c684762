/*
 * Runs ImportDatabase::populate and populateFromSFTPXML on two database files built from one SQL
 * text, the second with its dataItems emptied. The tests set a user group or an XML file where
 * they need one, run an import with its output captured, and compare the printed lines, the
 * failure text or the stored rows. The rows are read by file path, not through config_.
 */
#include <gtest/gtest.h>

#include <regex>

#include "import/import_database.h"
#include "import/tests/import_fixture.h"
#include "configdb/testing/test_database.h"

namespace {

// The installed node tree: the members need every node they write.
class PopulateTest : public ::testing::Test {
protected:
    PopulateTest() {
        const std::string tree = readFile(INSTALLED_DEFAULT_VALUES_SQL);
        createTestDatabase(defaultsPath_, tree);
        // With dataItems emptied here, any row found later in this file was written by the import
        // under test.
        createTestDatabase(configPath_, tree + "DELETE FROM dataItems;");
        defaults_.openDatabase(defaultsPath_);
        config_.openDatabase(configPath_);
        config_.setDefaultValues(defaults_);
        config_.setXmlFile(writeTextFile(
            dir_.file("device.xml"), "<Config><SchemaVersion>v1.02.00</SchemaVersion></Config>"));
    }

    // Each row reads "listIndex|value|transactionLock", so "2|1|1" is device 2 with value 1 and
    // lock 1.
    std::vector<std::string> presence() {
        return queryRows(configPath_,
                         "SELECT listIndex, value, transactionLock FROM dataItems JOIN nodes USING "
                         "(nodeId) WHERE nodePath = '/devices/deviceConfigurations' AND "
                         "key = 'devicePresent' ORDER BY listIndex");
    }

    // Must stay the first member: the paths below are made from it, and it is destroyed last,
    // after both databases.
    TempDirectory dir_;
    std::string defaultsPath_ = dir_.file("defaults.db");
    std::string configPath_ = dir_.file("config.db");
    ImportDatabase defaults_;
    ImportDatabase config_;
};

TEST_F(PopulateTest, DeviceNumbersOutside0To3FailBeforeAnything) {
    for (int device : {4, -1}) {
        CapturedOutput output;
        EXPECT_EQ(failureOf([&] { config_.populate(device); }), "only device indices 0-3 allowed");
        EXPECT_EQ(failureOf([&] { config_.populateFromSFTPXML(device); }),
                  "only device indices 0-3 allowed");
        // Not even the "Start: populate" line may appear, so the device number has to be checked
        // before the timing begins.
        EXPECT_EQ(output.text(), "");
    }
    EXPECT_EQ(config_.beginTransaction(), 0);  // none was left open
    config_.endTransaction();
}

TEST_F(PopulateTest, TimingLinesAndTheIecSectionOfDeviceZero) {
    config_.setUserGroup(2);
    // Members print their own lines in between; the frame is the driver's.
    const std::regex device0(
        "Start: populate\n[^]*Populating IEC80670\nStart: populateIEC80670 \\(superordinate\\)\n"
        "[^]*populateIEC80670 took [0-9]+ms to run.\npopulate took [0-9]+ms to run.\n");
    // [^]* also crosses line ends, which a dot would not. regex_match has to cover the whole
    // output, so nothing may stand before the first line or after the last.
    const std::regex device2("Start: populate\n[^]*populate took [0-9]+ms to run.\n");
    {
        // The inner scope ends this capture before the next one starts, so device 2 is matched
        // against its own output alone.
        CapturedOutput output;
        config_.populate(0);
        EXPECT_TRUE(std::regex_match(output.text(), device0)) << output.text();
    }
    CapturedOutput output;
    config_.populate(2);
    EXPECT_TRUE(std::regex_match(output.text(), device2)) << output.text();
    EXPECT_EQ(output.text().find("IEC80670"), std::string::npos);
    // Importing device 2 leaves the row of device 0 in place, and devices 1 and 3 get none.
    EXPECT_EQ(presence(), (std::vector<std::string>{"0|1|1", "2|1|1"}));
}

TEST_F(PopulateTest, DevicePresenceNeedsTheWriteRightOnlyInTheFullImport) {
    config_.setUserGroup(4);  // no rights on any node
    config_.setXmlFile(writeTextFile(dir_.file("short.xml"),
                                     "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>"
                                     "<deviceType>VX16+08</deviceType></AnnunciatorConfig></Config>"));
    CapturedOutput output;
    config_.populate(1);
    EXPECT_TRUE(presence().empty());
    // Group, file and device are the same as in the call above; only the entry point differs, and
    // this one writes the row without the right.
    EXPECT_EQ(failureOf([&] { config_.populateFromSFTPXML(1); }), "(no failure)");
    EXPECT_EQ(presence(), (std::vector<std::string>{"1|1|1"}));
    EXPECT_NE(output.text().find("populateFromSFTPXML took "), std::string::npos);
}

TEST_F(PopulateTest, AFileThatCannotBeParsedLeavesNothingBehind) {
    config_.setXmlFile(writeTextFile(dir_.file("bad.xml"), "<Config>"));
    CapturedOutput output;
    EXPECT_EQ(failureOf([&] { config_.populate(0); }),
              "Error: unable to parse file \"" + dir_.file("bad.xml"));
    config_.closeDatabase();  // the open transaction goes with the connection
    EXPECT_TRUE(queryRows(configPath_, "SELECT * FROM dataItems").empty());
}

}  // namespace
