// Whole populate runs: the output lines of every member, the write-right
// gates, the device errors' node replacement and the IEC objects of an
// earlier import, through commit and revert.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "import/populate/tests/populate_fixture.h"
#include "import/populate_members.h"

namespace {

// Timings vary: "took 12ms" becomes "took Nms".
std::string withoutTimes(const std::string& out) {
    // Only the number is replaced, so the member name before it and the period after it still
    // count in a comparison.
    return std::regex_replace(out, std::regex("took [0-9]+ms to run"), "took Nms to run");
}

// Expected output shared by the runs for device 0 and device 2, in call order. The times already
// read Nms, so it matches only text that went through withoutTimes(). Two members break the
// pattern: the function relays have no Populating line, and the window configuration prints its
// Populating line before its Start line.
const char* const kDeviceMembers =
    "Start: populateDeviceReportingChannels\n"
    "Populating report channels\n"
    "populateDeviceReportingChannels took Nms to run.\n"
    "Start: populateFunctionRelays\n"
    "populateFunctionRelays took Nms to run.\n"
    "Start: populateButtons\n"
    "Populating buttons\n"
    "populateButtons took Nms to run.\n"
    "Start: populateFunctionInputs\n"
    "Populating function inputs\n"
    "populateFunctionInputs took Nms to run.\n"
    "Start: populateRelayCards\n"
    "Populating relay cards\n"
    "populateRelayCards took Nms to run.\n"
    "Start: populateAnalogInputs\n"
    "Populating analog inputs\n"
    "populateAnalogInputs took Nms to run.\n"
    "Start: populateLedColors\n"
    "Populating led colors\n"
    "populateLedColors took Nms to run.\n"
    "Start: populateButtonColors\n"
    "Populating button colors\n"
    "populateButtonColors took Nms to run.\n"
    "Populating window configuration\n"
    "Start: populateWindowConfiguration\n"
    "populateWindowConfiguration took Nms to run.\n";

// The whole text is compared, so a member that is added, dropped or moved makes the test fail. For
// device 0 the system-wide sections surround the device members: everything up to the label
// configuration comes before kDeviceMembers, the protocols after it.
TEST(PopulateRun, Device0PrintsEveryMembersLinesInOrder) {
    PopulateRig rig(PopulateRig::kSmall);
    rig.writeXml(fullDeviceFile());
    EXPECT_EQ(withoutTimes(rig.populate(0)),
              std::string("Start: populate\n"
                          "Populating config data\n"
                          "Populating device configurations\n"
                          "Populating device options\n"
                          "Populating ethernet interface0\n"
                          "Populating ethernet interface1\n"
                          "Populating ethernet services\n"
                          "Populating IEC61850 interface\n"
                          "Populating firewall configuration\n"
                          "Populating communication watchdog\n"
                          "Populating system time\n"
                          "Populating serial interface\n"
                          "Populating device errors\n"
                          "took Nms to run.\n"
                          "Populating system logic\n"
                          "Populating system alarm sequence\n"
                          "Populating system horn control\n"
                          "Populating system label configuration\n") +
                  kDeviceMembers +
                  "Populating modbus\n"
                  "Populating IEC80670\n"
                  "Start: populateIEC80670 (superordinate)\n"
                  "   Populating IEC80670 - server links\n"
                  "   Populating IEC80670 - client links general\n"
                  "   Populating IEC80670 - client links per link\n"
                  "   Populating IEC80670 - server objects\n"
                  "      Objects: 2\n"
                  "   Populating IEC80670 - client objects\n"
                  "      Objects: 2\n"
                  "populateIEC80670 took Nms to run.\n"
                  "populate took Nms to run.\n");
}

// Of the text for device 0 only the device configurations, the device options and kDeviceMembers
// remain; config data, ethernet, system and protocol lines must not appear for device 2.
TEST(PopulateRun, OtherDevicesPrintTheDeviceMembersOnly) {
    PopulateRig rig(PopulateRig::kSmall);
    rig.writeXml(fullDeviceFile());
    EXPECT_EQ(withoutTimes(rig.populate(2)),
              std::string("Start: populate\n"
                          "Populating device configurations\n"
                          "Populating device options\n") +
                  kDeviceMembers + "populate took Nms to run.\n");
}

TEST(PopulateRun, ShortImportLines) {
    PopulateRig rig(PopulateRig::kSmall);
    rig.writeXml(fullDeviceFile());
    EXPECT_EQ(withoutTimes(rig.populateShort(0)),
              "Start: populateFromSFTPXML\n"
              "Populating config - short version\n"
              "Populating system logic\n"
              "Start: populateDeviceReportingChannels\n"
              "Populating report channels - short version\n"
              "populateDeviceReportingChannels took Nms to run.\n"
              "populateFromSFTPXML took Nms to run.\n");
    // The rows also show what the short import leaves out: deviceType and devicePresent are
    // written, deviceName is not. List indexes start at 0, so the formula of element id 2 is at
    // index 1, the last one that kSmall leaves. A missing row makes at() throw, which fails the
    // test.
    const Rows rows = rig.pending();
    EXPECT_EQ(rows.at({"/devices/deviceConfigurations", 0, "deviceType"}), "33041");  // VX08+08
    EXPECT_EQ(rows.at({"/devices/deviceConfigurations", 0, "devicePresent"}), "1");
    EXPECT_EQ(rows.at({"/system/logicFormulas", 1, "formula"}), "formula#2");
    EXPECT_EQ(rows.count({"/devices/deviceConfigurations", 0, "deviceName"}), 0u);
}

// A node's rights for group bit 0: read only, or read and write.
std::string rightsSql(const std::string& writableNode) {
    // The order counts: all nodes first get 1 (binary 01), then the named one gets 3 (binary 11).
    // The other way round, the general update would take the write bit away again. A path that
    // matches no node, such as "none", leaves the whole tree read only.
    return "UPDATE nodes SET accessRights = 1; UPDATE nodes SET accessRights = 3 WHERE nodePath = '" +
           writableNode + "';";
}

TEST(PopulateRun, MembersWithoutTheWriteRightPrintAndWriteNothing) {
    PopulateRig rig(std::string(PopulateRig::kSmall) + rightsSql("none"));
    rig.configDb.setUserGroup(1);
    rig.writeXml(fullDeviceFile());
    EXPECT_EQ(withoutTimes(rig.populate(0)),
              "Start: populate\n"
              "Populating IEC80670\n"
              "Start: populateIEC80670 (superordinate)\n"
              "populateIEC80670 took Nms to run.\n"
              "populate took Nms to run.\n");
    EXPECT_TRUE(rig.pending().empty());
}

TEST(PopulateRun, OneWritableNodeRunsItsSectionOnly) {
    PopulateRig rig(rightsSql("/communication/firewall"));
    rig.configDb.setUserGroup(1);
    // An empty configuration is enough, because the section writes rows even when the file has no
    // values for it. The set below keeps just the path of each row, so it must hold exactly one
    // element.
    rig.writeXml("<Config/>");
    EXPECT_EQ(rig.run(populateCommunicationServices), "Populating firewall configuration\n");
    std::set<std::string> nodes;
    for (const auto& [row, value] : rig.pending()) nodes.insert(std::get<0>(row));
    EXPECT_EQ(nodes, std::set<std::string>{"/communication/firewall"});
}

// The configuration data and the device keys of populateConfig are gated
// apart: a right on one section runs that section alone.
TEST(PopulateRun, IdentitySectionsHaveTheirOwnGates) {
    struct Case {
        std::string writable, out;
    };
    for (const Case& c : std::vector<Case>{
             {"/devices/deviceConfigurations", "Populating device configurations\n"},
             {"/configData", "Populating config data\n"},
         }) {
        SCOPED_TRACE(c.writable);
        PopulateRig rig(rightsSql(c.writable));
        rig.configDb.setUserGroup(1);
        rig.writeXml(fullDeviceFile());
        // populateConfig takes the device as a third argument, which run() does not pass, so the
        // lambda fixes it to 0.
        EXPECT_EQ(rig.run([](ImportDatabase& db, ConfigReader& r) { populateConfig(db, r, 0); }), c.out);
        std::set<std::string> nodes;
        for (const auto& [row, value] : rig.pending()) nodes.insert(std::get<0>(row));
        EXPECT_EQ(nodes, std::set<std::string>{c.writable});
    }
}

// ---- device errors ---------------------------------------------------------

std::string errors(const std::string& masks) {
    return "<Config><AnnunciatorConfig><errMaskConf>" + masks +
           "</errMaskConf></AnnunciatorConfig></Config>";
}

const std::string kErrors = "/system/deviceErrors";

// The file lists code 3 twice and code 5 once, the latter with child elements instead of
// attributes, which are read alike. The entry is chosen by errId and not by the position in the
// file: code 3 lands at index 2, code 5 at index 4.
TEST(DeviceErrors, MatchingByBlinkCode) {
    PopulateRig rig;
    rig.writeXml(errors(
        "<errMask errId=\"3\" errBlink=\"0\" errRelay=\"0\" errCollect=\"1\" errItf=\"1\" "
        "errOutAct=\"1\" errOutput=\"12\"/>"
        "<errMask errId=\"3\" errBlink=\"9\" errRelay=\"9\" errCollect=\"9\" errItf=\"9\" "
        "errOutAct=\"9\" errOutput=\"9\"/>"
        "<errMask><errId>5</errId><errBlink>0</errBlink><errRelay>1</errRelay><errCollect>0</errCollect>"
        "<errItf>0</errItf><errOutAct>0</errOutAct></errMask>"));
    EXPECT_EQ(withoutTimes(rig.run(populateDeviceErrors)), "Populating device errors\ntook Nms to run.\n");
    const Rows rows = rig.pending();
    // Collects the seven values of an entry in a fixed order. at() throws for a key that was not
    // written, so a missing row cannot pass as an empty value.
    auto entry = [&](int d) {
        std::vector<std::string> values;
        for (const char* key : {"blinkCode", "outputToOkLed", "outputToWatchdogRelay",
                                "outputToCollectiveError", "outputToProtocol", "outputToFaultActive",
                                "outputToFaultChannel"})
            values.push_back(rows.at({kErrors, d, key}));
        return values;
    };
    // The first errMask of a code counts; one without errOutput while
    // another has it writes the output channel empty.
    EXPECT_EQ(entry(2), (std::vector<std::string>{"3", "0", "0", "1", "1", "1", "12"}));
    EXPECT_EQ(entry(4), (std::vector<std::string>{"5", "0", "1", "0", "0", "0", ""}));
    EXPECT_EQ(entry(0), (std::vector<std::string>{"1", "1", "1", "0", "0", "0", "0"}));
    // 16 entries of 7 keys make 112 rows, although the file names only two codes; the others are
    // written as well.
    EXPECT_EQ(rows.size(), 16u * 7u);
}

TEST(DeviceErrors, ErrMaskWithoutErrIdFails) {
    PopulateRig rig;
    rig.writeXml(errors("<errMask errBlink=\"0\"/>"));
    // No errMask here has an errId, so the column itself is absent and the member throws instead
    // of writing defaults. run() ends the transaction and passes the exception on, so its message
    // arrives here.
    EXPECT_EQ(failureOf([&] { rig.run(populateDeviceErrors); }), "column with header name not found");
}

TEST(DeviceErrors, TheNodeIsReplacedAsAWhole) {
    // With 16 the member writes 112 rows. With 0 it writes none, yet the old entry must still go,
    // so the replacement may not depend on having something to write.
    for (int count : {16, 0}) {
        SCOPED_TRACE(count);
        PopulateRig rig("UPDATE nodes SET arraySize = " + std::to_string(count) +
                        " WHERE nodeName = 'deviceErrors';");
        // An earlier configuration with an entry beyond the node's count.
        rig.sqlOnConfig("INSERT INTO dataItems (nodeId, listIndex, key, value, type, transactionLock) "
                        "SELECT nodeId, 20, 'blinkCode', '21', 'int', 0 FROM nodes WHERE nodeName = 'deviceErrors';");
        rig.writeXml("<Config/>");
        rig.run(populateDeviceErrors);
        EXPECT_EQ(rig.pending().size(), static_cast<std::size_t>(count) * 7);
        // State 7 marks committed rows for deletion. The rig starts without data rows, so the
        // inserted entry 20 is the only one there is to mark; after the commit it is no longer
        // among the rows of state 0.
        EXPECT_EQ(rig.rows(7).size(), 1u);
        rig.configDb.commitChanges();
        Rows committed = rig.rows(0);
        EXPECT_EQ(committed.size(), static_cast<std::size_t>(count) * 7);
        EXPECT_EQ(committed.count({kErrors, 20, "blinkCode"}), 0u);
    }
}

// ---- IEC objects of an earlier import --------------------------------------

std::string serverObjects(int count) {
    // Object i gets id i and ioa 100 + i: a count of 3 gives ids 1 to 3 with ioa 101 to 103, so a
    // value tells which object it belongs to.
    std::string xml = "<Config><protocols><protocol type=\"IEC101-104\">";
    for (int i = 1; i <= count; ++i)
        xml += "<iecObjekt id=\"" + std::to_string(i) + "\"><ioa>" + std::to_string(100 + i) + "</ioa></iecObjekt>";
    return xml + "</protocol></protocols></Config>";
}

// Rows is ordered by path, then by list index as a number, then by key. The ids therefore come out
// in entry order, with entry 10 after entry 9.
std::vector<std::string> objectIds(const Rows& rows) {
    std::vector<std::string> ids;
    for (const auto& [row, value] : rows)
        if (std::get<0>(row) == "/protocols/IEC60870_serverObjects" && std::get<2>(row) == "id")
            ids.push_back(value);
    return ids;
}

TEST(IecObjects, FewerObjectsLeaveNoStaleOnesAfterCommitAndTheOldOnesAfterRevert) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "revert");
        PopulateRig rig;
        rig.writeXml(serverObjects(3));
        rig.run(populateIEC60870ServerObjects);
        rig.configDb.commitChanges();
        ASSERT_EQ(objectIds(rig.rows(0)), (std::vector<std::string>{"1", "2", "3"}));

        rig.writeXml(serverObjects(1));
        rig.run(populateIEC60870ServerObjects);
        EXPECT_EQ(objectIds(rig.pending()), std::vector<std::string>{"1"});
        if (commit) {
            rig.configDb.commitChanges();
            EXPECT_EQ(objectIds(rig.rows(0)), std::vector<std::string>{"1"});
            EXPECT_EQ(rig.rows(0).size(), 17u);  // one object, every key
        } else {
            rig.configDb.revertChanges();
            EXPECT_EQ(objectIds(rig.rows(0)), (std::vector<std::string>{"1", "2", "3"}));
            // Index 2 holds object 3 with ioa 100 + 3, so the revert is checked on a second key
            // besides the id.
            EXPECT_EQ(rig.rows(0).at({"/protocols/IEC60870_serverObjects", 2, "ioa"}), "103");
        }
        EXPECT_TRUE(rig.pending().empty());
        EXPECT_TRUE(rig.rows(7).empty());
    }
}

// The installation's template entry (entry 0, id the skip value) stays when
// the file brings no other object; objects replace it from entry 0 on, and
// stale entries beyond the last object go.
TEST(IecObjects, TheTemplateEntryStaysUnlessObjectsTakeItsPlace) {
    struct Node {
        std::string path, element, skip;
    };
    const Node nodes[] = {{"/protocols/IEC60870_serverObjects", "iecObjekt", "0"},
                          {"/protocols/IEC60870_clientObjects", "clientIecObjekt", "1000000"}};
    struct Case {
        const char* name;
        std::vector<std::string> ids;       // of the file's objects, in order
        std::vector<std::string> expected;  // committed ids by entry afterwards
    };
    for (const Node& node : nodes) {
        const Case cases[] = {
            {"no object", {}, {node.skip}},
            {"only the template object", {node.skip}, {node.skip}},
            {"two objects", {"5", "7"}, {"5", "7"}},
        };
        // Two nodes with three cases each make six rigs. In "only the template object" the file
        // brings the skip id itself, which does not count as another object: the template stays
        // and the stale entry still goes.
        for (const Case& c : cases) {
            SCOPED_TRACE(node.element + ": " + c.name);
            PopulateRig rig;
            // Has to run before the next statement, which copies the keys of entry 0 to entry 2
            // and changes only the id, to 99. Without the template that SELECT would find no rows
            // and there would be no stale object to remove.
            rig.configDb.fillDefaults("SYSTEM");  // the template at entry 0
            // A stale object of an earlier import at entry 2.
            rig.sqlOnConfig("INSERT INTO dataItems (nodeId, listIndex, key, value, type, transactionLock) "
                            "SELECT nodeId, 2, key, CASE key WHEN 'id' THEN '99' ELSE value END, type, 0 "
                            "FROM dataItems JOIN nodes USING (nodeId) WHERE nodePath = '" + node.path +
                            "' AND listIndex = 0;");
            std::string xml = "<Config><protocols><protocol type=\"IEC101-104\">";
            for (const std::string& id : c.ids)
                xml += "<" + node.element + " id=\"" + id + "\"/>";
            rig.writeXml(xml + "</protocol></protocols></Config>");
            rig.run(populateIEC60870ServerObjects);
            rig.run(populateIEC60870ClientObjects);
            rig.configDb.commitChanges();

            // ids holds the id by list index, while rows counts every key of the node. The count
            // also finds leftovers of an entry whose id row is gone.
            std::map<int, std::string> ids;
            std::size_t rows = 0;
            for (const auto& [row, value] : rig.rows(0)) {
                if (std::get<0>(row) != node.path) continue;
                ++rows;
                if (std::get<2>(row) == "id") ids[std::get<1>(row)] = value;
            }
            std::vector<std::string> got;
            for (const auto& [index, id] : ids) {
                // got.size() is the index expected next, so the entries must run from 0 without a
                // gap. A surviving entry 2 next to a single entry 0 fails here, as 2 meets size 1;
                // behind two objects it would pass here and show up as an extra 99 in the
                // comparison below.
                EXPECT_EQ(index, static_cast<int>(got.size()));
                got.push_back(id);
            }
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(rows, 17 * c.expected.size());  // every key of each entry
        }
    }
}

// A file without objects after one with objects, before a commit: the
// template entries hold only their committed rows again, so that a commit
// (or a revert) leaves both object nodes as they were.
TEST(IecObjects, ALaterImportDropsTheObjectsAnEarlierOneLeftOnTheTemplate) {
    PopulateRig rig;
    rig.configDb.fillDefaults("SYSTEM");  // the template at entry 0
    // Both object nodes have "Objects" in their path and the link nodes do not, so the other rows
    // from fillDefaults() stay out of the comparison.
    auto objectRows = [&](int state) {
        Rows rows;
        for (const auto& [row, value] : rig.rows(state))
            if (std::get<0>(row).find("Objects") != std::string::npos) rows[row] = value;
        return rows;
    };
    const Rows templateRows = objectRows(0);
    ASSERT_EQ(templateRows.size(), 2u * 17);
    auto populateObjects = [&](const std::string& objects) {
        rig.writeXml("<Config><protocols><protocol type=\"IEC101-104\">" + objects +
                     "</protocol></protocols></Config>");
        rig.run(populateIEC60870ServerObjects);
        rig.run(populateIEC60870ClientObjects);
    };
    populateObjects("<iecObjekt id=\"5\"/><clientIecObjekt id=\"7\"/>");
    // There is no commit between the two imports. The first put objects 5 and 7 on the template
    // entries; the second has to drop those pending rows and also lift any mark on the template
    // rows, or the commit below would change them.
    populateObjects("");
    EXPECT_TRUE(objectRows(1).empty());
    EXPECT_TRUE(objectRows(7).empty());
    rig.configDb.commitChanges();
    EXPECT_EQ(objectRows(0), templateRows);
}

// The mark for deletion belongs to the write: a user group that may not
// write the objects leaves the committed ones as they are.
TEST(IecObjects, WithoutTheWriteRightTheCommittedObjectsStay) {
    PopulateRig rig;
    rig.writeXml(serverObjects(3));
    rig.run(populateIEC60870ServerObjects);
    rig.configDb.commitChanges();

    rig.configDb.setUserGroup(1);  // read only
    rig.writeXml(serverObjects(1));
    // The empty output shows that the member checks the right before it prints its first line.
    // With no row in state 7 the commit has nothing to take away.
    EXPECT_EQ(rig.run(populateIEC60870ServerObjects), "");
    EXPECT_TRUE(rig.rows(7).empty());
    rig.configDb.commitChanges();
    EXPECT_EQ(objectIds(rig.rows(0)), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(IecObjects, DocumentWithoutTheProtocolTakesLinkDefaultsAndWritesNoObject) {
    PopulateRig rig;
    rig.writeXml("<Config/>");
    rig.run([](ImportDatabase& db, ConfigReader& r) {
        populateIEC60870ServerLinks(db, r);
        populateIEC60870ClientLinksGeneral(db, r);
        populateIEC60870ClientLinksPerLink(db, r);
        populateIEC60870ServerObjects(db, r);
        populateIEC60870ClientObjects(db, r);
    });
    const Rows rows = rig.pending();
    // The sum is 216: 4 server links with 27 keys, 12 general client rows and 32 client links with
    // 3 keys, which leaves no room for an object row. The two values below are read at the last
    // indexes, 3 and 31, so the defaults must reach the end of each list.
    EXPECT_EQ(rows.size(), 4u * 27 + 12 + 32u * 3);
    EXPECT_EQ(rows.at({"/protocols/IEC60870_serverLinks", 3, "ioaAddressLength"}), "3");
    EXPECT_EQ(rows.at({"/protocols/IEC60870_clientLinksPerLink", 31, "port"}), "2404");
}

// A node without a count: the list members print their three lines and
// write nothing; the horn control still writes its retrigger setting.
TEST(PopulateRun, NodesWithoutACountWriteNoEntries) {
    // The counts change in the nodes table before run() loads them, each in the column that its
    // list uses: structsPerDevice for a list per device, arraySize for a system list.
    PopulateRig rig("UPDATE nodes SET structsPerDevice = 0 WHERE nodeName = 'analogInputs';"
                    "UPDATE nodes SET arraySize = 0 WHERE nodeName IN ('hornControl', 'logicFormulas');");
    rig.writeXml(fullDeviceFile());
    EXPECT_EQ(withoutTimes(rig.run([](ImportDatabase& db, ConfigReader& r) {
                  populateAnalogInputs(db, r, 1);
                  populateHornControl(db, r);
                  populateLogicFormulas(db, r);
              })),
              "Start: populateAnalogInputs\nPopulating analog inputs\n"
              "populateAnalogInputs took Nms to run.\n"
              "Populating system horn control\nPopulating system logic\n");
    // Comparing the whole map rules out any other pending row, even though the full device file
    // was read.
    EXPECT_EQ(rig.pending(), (Rows{{{"/system/hornControl", 0, "hornNotRetriggerable"},
                                    "hornNotRetriggerable#1"}}));
}

}  // namespace
