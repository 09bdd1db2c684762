#include <gtest/gtest.h>

#include <regex>

#include "import/import_database.h"
#include "import/tests/import_fixture.h"
#include "configdb/testing/test_database.h"

namespace {

// The members read every node of the installed tree: both files hold it, the
// configuration database without data rows.
class PopulateTest : public ::testing::Test {
protected:
    PopulateTest() {
        const std::string tree = readFile(INSTALLED_DEFAULT_VALUES_SQL);
        createTestDatabase(defaultsPath_, tree);
        createTestDatabase(configPath_, tree + "\nDELETE FROM dataItems;");
        defaults_.openDatabase(defaultsPath_);
        config_.openDatabase(configPath_);
        config_.setDefaultValues(defaults_);
        config_.setUserGroup(11);  // an administrator's: the installed tree lets it write
        // The short import converts the model name of deviceType.
        config_.setXmlFile(writeTextFile(
            dir_.file("device.xml"), "<Config><SchemaVersion>v1.02.00</SchemaVersion><AnnunciatorConfig>"
                                     "<deviceType>VX48+00</deviceType></AnnunciatorConfig></Config>"));
    }

    std::vector<std::string> presence() {
        return queryRows(configPath_, "SELECT d.listIndex, d.value, d.transactionLock FROM dataItems d "
                                      "JOIN nodes n USING (nodeId) WHERE n.nodePath = "
                                      "'/devices/deviceConfigurations' AND d.key = 'devicePresent'");
    }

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
        EXPECT_EQ(output.text(), "");
    }
    EXPECT_EQ(config_.beginTransaction(), 0);  // none was left open
    config_.endTransaction();
}

TEST_F(PopulateTest, TimingLinesAndTheIecSectionOfDeviceZero) {
    // Members print their own lines in between; the frame is the driver's.
    const std::regex device0(
        "Start: populate\n[^]*Populating IEC80670\nStart: populateIEC80670 \\(superordinate\\)\n"
        "[^]*populateIEC80670 took [0-9]+ms to run.\npopulate took [0-9]+ms to run.\n");
    const std::regex device2("Start: populate\n[^]*populate took [0-9]+ms to run.\n");
    {
        CapturedOutput output;
        config_.populate(0);
        EXPECT_TRUE(std::regex_match(output.text(), device0)) << output.text();
    }
    CapturedOutput output;
    config_.populate(2);
    EXPECT_TRUE(std::regex_match(output.text(), device2)) << output.text();
    EXPECT_EQ(output.text().find("IEC80670"), std::string::npos);
    EXPECT_EQ(presence(), (std::vector<std::string>{"0|1|1", "2|1|1"}));
}

TEST_F(PopulateTest, DevicePresenceNeedsTheWriteRightOnlyInTheFullImport) {
    // Group 1 may read deviceConfigurations, not write it.
    runSqlOnFile(configPath_, "UPDATE nodes SET accessRights = 1 WHERE nodePath = "
                              "'/devices/deviceConfigurations';");
    config_.setUserGroup(1);
    CapturedOutput output;
    config_.populate(1);
    EXPECT_TRUE(presence().empty());
    config_.populateFromSFTPXML(1);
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
