/*
 * Runs the node-format import against real database files and compares the stored rows with what
 * the XML, the defaults and the chosen source and destination should give. The fixture holds a
 * defaults database and a configuration database; each run writes a document, imports it and then
 * queries the configuration file directly. Rows carry a transactionLock: in these tests 0 marks a
 * committed row, 1 a pending one and 7 one that the next commit removes. Tests that import several
 * times on one fixture revert between runs where earlier pending rows would disturb the result.
 * The later tests compare the import with a slower XPath reading, check that failures write
 * nothing, and exercise the correction of device types on its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/tests/import_fixture.h"
#include "import/tests/node_tree_fixture.h"
#include "configdb/testing/test_database.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keys and values go in unescaped, so a caller has to pass text that is already valid XML, such as
// "a&amp;b" for a&b.
std::string structXml(int listIndex, const Pairs& pairs) {
    std::string xml = "<struct listIndex= \"" + std::to_string(listIndex) + "\">";
    for (const auto& [key, value] : pairs)
        xml += "<key-value-pair><key>" + key + "</key><value>" + value + "</value></key-value-pair>";
    return xml + "</struct>";
}

std::string nodeXml(const std::string& name, const std::string& path, const std::string& structs) {
    return "<node name= \"" + name + "\" path=\"" + path + "\">" + structs + "</node>";
}

std::string documentXml(const std::string& nodes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config type=\"ZEL_2020\">"
           "<SchemaVersion>v2.00.00</SchemaVersion>" + nodes + "</Config>";
}

// Buttons of devices 0 to 2 (list indexes 0..11), each with its own label.
std::string buttonsOfThreeDevices() {
    std::string structs;
    // A device owns four consecutive entries, so indexes 0..3 belong to device 0, 4..7 to device 1
    // and 8..11 to device 2. The label repeats the file index, which shows where a moved entry
    // came from.
    for (int i = 0; i < 12; ++i) structs += structXml(i, {{"label", "b" + std::to_string(i)}});
    return nodeXml("buttons", "/devices/buttons", structs);
}

// Gives each test a fresh pair of databases. The member order matters: the paths are initialised
// from dir_, so it must be declared before them, and because members are destroyed in reverse,
// both database objects go before the directory does.
class NodeFormatTest : public ::testing::Test {
protected:
    NodeFormatTest() {
        createTestDatabase(defaultsPath_, std::string(kImportNodesSql) + kImportDefaultsSql +
                                              permissionsSql_);
        // This database gets the nodes but not the default values, so a default that shows up in
        // its rows was put there by an import.
        createTestDatabase(configPath_, kImportNodesSql);
        defaults_.openDatabase(defaultsPath_);
        config_.openDatabase(configPath_);
        config_.setDefaultValues(defaults_);
    }

    // Imports `nodes` from source to destination; the output of the run.
    std::string import(const std::string& nodes, const std::string& source,
                       const std::string& destination) {
        // The file is rewritten on each call and set again before the import. If the import
        // throws, the destructor of the capture still puts std::cout back, so tests can call this
        // inside failureOf.
        config_.setXmlFile(writeTextFile(dir_.file("nodes.xml"), documentXml(nodes)));
        CapturedOutput output;
        config_.importNodeFormat(source, destination);
        return output.text();
    }

    // "listIndex|key|value|transactionLock" of a node, ordered.
    std::vector<std::string> rows(int nodeId) {
        // The query goes to the file and not through config_, so it shows pending rows beside
        // committed ones. Sorting by lock last gives a fixed order when an entry has both.
        return queryRows(configPath_, "SELECT listIndex, key, value, transactionLock FROM dataItems "
                                      "WHERE nodeId = " + std::to_string(nodeId) +
                                      " ORDER BY listIndex, key, transactionLock");
    }

    TempDirectory dir_;
    std::string defaultsPath_ = dir_.file("defaults.db");
    std::string configPath_ = dir_.file("config.db");
    std::string permissionsSql_;
    ImportDatabase defaults_;
    ImportDatabase config_;
};

TEST_F(NodeFormatTest, SystemToSystemWritesSystemNodesOverDefaultsAsPendingRows) {
    // The formula key appears twice in one struct and the later pair wins, so "second" is stored
    // and "a&b" is not. A pair with an empty key is kept as a row of its own.
    const std::string out = import(
        nodeXml("time", "/system/time", structXml(0, {{"zone", "CET"}, {"extra", "x"}})) +
            nodeXml("logicFormulas", "/system/logicFormulas",
                    structXml(2, {{"formula", "a&amp;b"}, {"formula", "second"}, {"", "empty key"}})) +
            buttonsOfThreeDevices(),
        "SYSTEM", "SYSTEM");
    // The ntp row comes from the defaults, as the file gives only zone and extra. Keys that the
    // defaults lack, such as extra, are stored too.
    EXPECT_EQ(rows(10), (std::vector<std::string>{"0|extra|x|1", "0|ntp|0|1", "0|zone|CET|1"}));
    EXPECT_EQ(rows(11), (std::vector<std::string>{"2||empty key|1", "2|formula|second|1"}));
    EXPECT_TRUE(rows(2).empty());  // device nodes are not selected
    // The import itself runs the device type correction, which prints this line even when the
    // document holds no device types.
    EXPECT_EQ(out, "fixDeviceTypes: Start\n");
}

// The shift is four entries for each device between source and destination: from 2 to 1 it is (1 -
// 2) * 4 = -4, so entry 8 lands on 4. The color rows are defaults that the file does not mention.
// Moving a device to SYSTEM writes no button rows.
TEST_F(NodeFormatTest, DeviceSelectionsAndMovesShiftTheListIndex) {
    const struct {
        const char* source;
        const char* destination;
        std::vector<std::string> buttons;
    } cases[] = {
        // device 2 to device 1: entries 8..11 become 4..7, the rest is ignored
        {"2", "1", {"4|color|1|1", "4|label|b8|1", "5|color|1|1", "5|label|b9|1",
                    "6|color|1|1", "6|label|b10|1", "7|color|1|1", "7|label|b11|1"}},
        {"0", "0", {"0|color|1|1", "0|label|b0|1", "1|color|1|1", "1|label|b1|1",
                    "2|color|1|1", "2|label|b2|1", "3|color|1|1", "3|label|b3|1"}},
        {"1", "SYSTEM", {}},
    };
    for (const auto& c : cases) {
        // Drops the pending rows of the previous case, so that each case starts from the same
        // state.
        config_.revertChanges();
        import(buttonsOfThreeDevices(), c.source, c.destination);
        EXPECT_EQ(rows(2), c.buttons) << c.source << " to " << c.destination;
    }
}

TEST_F(NodeFormatTest, NumberToAllAndAllToAllKeepTheFileIndexes) {
    // With ALL as the destination, a source number does not narrow the device entries: all twelve
    // arrive unshifted, each with a label and a default color, which makes 24 rows. It does decide
    // about system nodes, as time is written only when the source is ALL as well.
    for (const char* source : {"1", "ALL"}) {
        config_.revertChanges();
        import(buttonsOfThreeDevices() +
                   nodeXml("time", "/system/time", structXml(0, {{"zone", "CET"}})),
               source, "ALL");
        EXPECT_EQ(rows(2).size(), 24u) << source;
        EXPECT_EQ(rows(2)[23], "11|label|b11|1");
        EXPECT_EQ(rows(10).size(), std::string(source) == "ALL" ? 2u : 0u) << source;
    }
}

TEST_F(NodeFormatTest, EntryDefaultsFollowTheListIndexWithinTheDevice) {
    // Relay cards keep defaults per entry: device 1's entry 5 takes entry 1's.
    import(nodeXml("relayCards", "/devices/relayCards", structXml(5, {}) + structXml(3, {})), "1",
           "3");
    // Entry 5 belongs to device 1 and moves by (3 - 1) * 4 = 8 to index 13. Its default is looked
    // up by 5 % 4 = 1, hence m1. Entry 3 belongs to device 0 and is skipped.
    EXPECT_EQ(rows(3), (std::vector<std::string>{"13|mode|m1|1"}));
}

TEST_F(NodeFormatTest, NodesNotInTheDatabaseOrNotWritableAreLeftAlone) {
    // The committed row is there to show that a refused node is neither overwritten nor marked for
    // removal. The values are node, list index, key, value, type and lock.
    runSqlOnFile(configPath_, "INSERT INTO dataItems VALUES (4, 0, 'k', 'old', 'string', 0);");
    import(nodeXml("locked", "/devices/locked", structXml(0, {{"k", "new"}})) +
               nodeXml("ghost", "/devices/ghost", structXml(0, {{"k", "v"}})),
           "ALL", "ALL");
    EXPECT_EQ(rows(4), (std::vector<std::string>{"0|k|old|0"}));
}

TEST_F(NodeFormatTest, ANodeWithoutCountsIsReplacedWholeSoACommitDropsWhatTheFileLeavesOut) {
    runSqlOnFile(configPath_, "INSERT INTO dataItems VALUES (14, 0, 'name', 'old', 'string', 0);"
                              "INSERT INTO dataItems VALUES (14, 3, 'gone', 'x', 'string', 0);");
    import(nodeXml("groups", "/auth/groups", ""), "SYSTEM", "SYSTEM");
    // The node element has no structs, yet that still counts as a replacement: both committed rows
    // change their lock to 7 and stay visible until the commit removes them.
    EXPECT_EQ(rows(14), (std::vector<std::string>{"0|name|old|7", "3|gone|x|7"}));
    config_.commitChanges();
    EXPECT_TRUE(rows(14).empty());

    runSqlOnFile(configPath_, "INSERT INTO dataItems VALUES (10, 0, 'zone', 'old', 'string', 0);"
                              "INSERT INTO dataItems VALUES (10, 0, 'gone', 'x', 'string', 0);");
    import(nodeXml("time", "/system/time", structXml(0, {{"zone", "CET"}})), "SYSTEM", "SYSTEM");
    config_.commitChanges();
    // The same holds when the file does bring an entry: zone is replaced, ntp is filled from the
    // defaults, and gone disappears because neither source names it.
    EXPECT_EQ(rows(10), (std::vector<std::string>{"0|ntp|0|0", "0|zone|CET|0"}));
}

// Permissions are read from the defaults file at node 14, list index 0. Without a stored row the
// hash is written. Sharing some bits with the permissions is not enough: group 2 and permissions 3
// have a bit in common (2 & 3 = 2), and the hash is still left out.
TEST_F(NodeFormatTest, HashNodesFollowTheGroupZeroPermissions) {
    const std::string hash = nodeXml("hash", "/auth/hash", structXml(0, {{"value", "h"}}));
    const struct {
        const char* permissionsRow;  // "" for no stored permissions
        int32_t userGroup;
        bool written;
    } cases[] = {
        {"", 1, true},
        {"1", 1, true},
        {"11", 1, false},
        {"11", 11, true},
        {"3", 2, false},
    };
    for (const auto& c : cases) {
        // Removes the row of the previous case first, so the case without permissions really finds
        // none. The change is made in the file after the fixture has handed over the defaults, so
        // the import must look the value up anew on each run.
        runSqlOnFile(defaultsPath_, "DELETE FROM dataItems WHERE nodeId = 14;");
        if (*c.permissionsRow)
            runSqlOnFile(defaultsPath_, std::string("INSERT INTO dataItems VALUES (14, 0, "
                                                    "'permissions', '") + c.permissionsRow +
                                            "', 'int', 0);");
        config_.revertChanges();
        config_.setUserGroup(c.userGroup);
        import(hash, "SYSTEM", "SYSTEM");
        EXPECT_EQ(rows(12).size(), c.written ? 1u : 0u)
            << "permissions " << c.permissionsRow << " group " << c.userGroup;
    }
}

TEST_F(NodeFormatTest, NodesWithoutANameImportOnlyFromAllToAll) {
    // Entry 1 lies within device 0, so it is the missing name and not the index that keeps it out
    // of the import from 0 to 0.
    const std::string nameless =
        "<node path=\"/devices/buttons\">" + structXml(1, {{"label", "x"}}) + "</node>";
    import(nameless, "0", "0");
    EXPECT_TRUE(rows(2).empty());
    import(nameless, "ALL", "ALL");
    EXPECT_EQ(rows(2), (std::vector<std::string>{"1|color|1|1", "1|label|x|1"}));
}

// What the rows of one one-entry node are when the file is read with a whole
// positional XPath per node, struct and pair, as the XPath evaluator reads
// it: "listIndex|key|value|1", ordered.
std::vector<std::string> rowsByWholePaths(const std::string& file, const std::string& nodePath) {
    // Serves as the reference for the import. XPath positions start at 1, and an unprefixed name
    // in XPath 1.0 matches only elements without a namespace, so the p: elements are neither
    // counted nor read.
    ConfigReader reader;
    reader.loadFile(file);
    std::map<std::pair<int, std::string>, std::string> rows;
    for (int k = 1, n = reader.countNodes("/Config/node"); k <= n; ++k) {
        const std::string node = "/Config/node[" + std::to_string(k) + "]";
        if (reader.getAttributeByPath(node + "/@path", "") != nodePath) continue;
        // When the same path occurs again, the rows collected from the earlier node are thrown
        // away, so the last matching node alone decides the result.
        rows.clear();  // a one-entry node is replaced whole
        for (int r = 1, m = reader.countNodes(node + "/struct"); r <= m; ++r) {
            const std::string item = node + "/struct[" + std::to_string(r) + "]";
            const int index = std::stoi(reader.getAttributeByPath(item + "/@listIndex", ""));
            for (int p = 1, q = reader.countNodes(item + "/key-value-pair"); p <= q; ++p) {
                const std::string pair = item + "/key-value-pair[" + std::to_string(p) + "]/";
                // Assigning through the map lets a later pair with the same index and key replace
                // the earlier one, within a struct and across structs that share a list index.
                rows[{index, reader.getTextByPath(pair + "key/", "")}] = reader.getTextByPath(pair + "value/", "");
            }
        }
    }
    std::vector<std::string> text;
    // The map is sorted by index and then by key, which is also the order rows() asks for, so the
    // two lists can be compared directly.
    for (const auto& [at, value] : rows)
        text.push_back(std::to_string(at.first) + "|" + at.second + "|" + value + "|1");
    return text;
}

// Node, struct and pair elements among others of their names in other
// namespaces, comments, text and nested markup, and more structs than the
// reader indexes: the import writes what the whole paths read.
TEST_F(NodeFormatTest, TheImportReadsWhatTheWholePositionalPathsRead) {
    std::string structs;
    for (int i = 0; i < 70; ++i) {
        const std::string n = std::to_string(i);
        // The index wraps at 50, so structs 50 to 69 fall on indexes 0 to 19 again and merge with
        // the entries there. For index 0, dup ends as 50 from the second struct, while k0 and k50
        // both remain.
        structs += "<struct listIndex=\"" + std::to_string(i % 50) + "\"> <!-- c -->" +
                   "<key-value-pair><key>k" + n + "</key><value>v<b>nested</b>" + n + "</value></key-value-pair>"
                   "<key-value-pair><key>dup</key><value>first</value></key-value-pair>"
                   "<p:key-value-pair><key>dup</key><value>prefixed</value></p:key-value-pair>"
                   "<key-value-pair><value>no key</value><key>late</key><key>later</key></key-value-pair>"
                   "<key-value-pair><key>dup</key><value><!-- c -->" + n + "</value></key-value-pair>"
                   "<key-value-pair><key>empty</key></key-value-pair></struct>text";
        // Added for i = 0, 20, 40 and 60. If prefixed structs were read by mistake, rows at index
        // 99 would appear.
        if (i % 20 == 0) structs += "<p:struct listIndex=\"99\"><key-value-pair><key>x</key></key-value-pair></p:struct>";
    }
    const std::string groups = "<node name=\"groups\" path=\"/auth/groups\">" + structs + "</node>";
    // The plain groups node in front holds k7 = replaced at index 7, which must vanish once the
    // later groups node is read. The prefixed node would leave its mark at index 98.
    const std::string document =
        "<?xml version=\"1.0\"?><Config xmlns:p=\"urn:p\"><SchemaVersion>v2.00.00</SchemaVersion>"
        "<!-- c --><node name=\"groups\" path=\"/auth/groups\"><struct listIndex=\"7\"><key-value-pair>"
        "<key>k7</key><value>replaced</value></key-value-pair></struct></node>"
        "<p:node name=\"groups\" path=\"/auth/groups\"><struct listIndex=\"98\"/></p:node>" +
        groups + "<node path=\"/system/time\"><struct listIndex=\"0\"/></node></Config>";
    const std::string file = writeTextFile(dir_.file("odd.xml"), document);
    config_.setXmlFile(file);
    // Only keeps what the import prints out of the test's own output; the text is not examined
    // here.
    CapturedOutput output;
    config_.importNodeFormat("SYSTEM", "SYSTEM");
    const std::vector<std::string> expected = rowsByWholePaths(file, "/auth/groups");
    // Each of the 50 indexes has its own k key, dup, the key of the pair that starts with its
    // value, and empty: 200 rows. The 20 wrapped structs add one more k key each, giving 220.
    // Checking the count guards against two equally empty lists passing the comparison below.
    EXPECT_EQ(expected.size(), 50u * 4 + 20u);  // four keys each, k50..k69 beside k0..k19
    EXPECT_EQ(rows(14), expected);
}

TEST_F(NodeFormatTest, FailuresNameTheirCause) {
    const std::string buttons = buttonsOfThreeDevices();
    EXPECT_EQ(failureOf([&] { import(buttons, "x", "0"); }), "deviceFrom: no conversion possible");
    EXPECT_EQ(failureOf([&] { import(buttons, "0", "y"); }), "deviceTo: no conversion possible");
    // A struct without a listIndex is an error; it is not taken as entry 0.
    EXPECT_EQ(failureOf([&] {
                  import("<node name=\"buttons\" path=\"/devices/buttons\"><struct/></node>", "ALL",
                         "ALL");
              }),
              "invalid stoi argument");
    // The document imported next has no hash node, yet the import still fails: the permissions are
    // converted whether or not a hash is there to be written.
    runSqlOnFile(defaultsPath_, "INSERT INTO dataItems VALUES (14, 0, 'permissions', 'abc', 'int', 0);");
    EXPECT_EQ(failureOf([&] { import(buttons, "SYSTEM", "SYSTEM"); }), "invalid stoul argument");
}

// A destination or an entry outside the four devices, or beyond a system
// node's size, fails before anything is written (the valid node before it
// included); the last entries of the ranges are written.
TEST_F(NodeFormatTest, EntriesOutsideTheFourDevicesOrASystemNodesSizeFailBeforeAnyWrite) {
    const std::string time = nodeXml("time", "/system/time", structXml(0, {{"zone", "CET"}}));
    // The struct has no pairs, so whatever rows it produces come from the defaults.
    auto buttonAt = [](int i) { return nodeXml("buttons", "/devices/buttons", structXml(i, {})); };
    const std::string formula4 = nodeXml("logicFormulas", "/system/logicFormulas", structXml(4, {}));
    // Four devices of four entries give 0 to 15 as the valid range, so 16 is the first index
    // outside it. The -1 entry needs its own case because -1 / 4 is 0 in C++ and would pass as
    // device 0 if only the quotient were tested. With 1000000000 as the destination, four entries
    // per device would already exceed a 32-bit int.
    const struct {
        const char* source;
        const char* destination;
        std::string nodes;
        const char* failure;
    } cases[] = {
        {"1", "7", buttonsOfThreeDevices(), "only device indices 0-3 allowed"},
        {"0", "-1", buttonsOfThreeDevices(), "only device indices 0-3 allowed"},
        {"0", "1000000000", buttonsOfThreeDevices(), "only device indices 0-3 allowed"},
        {"ALL", "ALL", time + buttonAt(16), "list index 16 of /devices/buttons: only device indices 0-3 allowed"},
        {"ALL", "ALL", time + buttonAt(-1), "list index -1 of /devices/buttons: only device indices 0-3 allowed"},
        {"2", "ALL", buttonAt(0) + buttonAt(16), "list index 16 of /devices/buttons: only device indices 0-3 allowed"},
        {"SYSTEM", "SYSTEM", time + formula4, "list index 4 of /system/logicFormulas: only list indices 0-3 allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.destination + ": " + c.nodes);
        EXPECT_EQ(failureOf([&] { import(c.nodes, c.source, c.destination); }), c.failure);
        // Counts the rows of all nodes, so a time node written before the bad entry was found
        // would show up. Nothing is reverted between the cases, as each must leave the table
        // empty.
        EXPECT_EQ(config_.readOneValue("SELECT count(*) FROM dataItems", "", {}, ""), "0");
    }
    import(buttonAt(15) + nodeXml("logicFormulas", "/system/logicFormulas", structXml(3, {})), "ALL", "ALL");
    // The empty struct at 15, the last entry of device 3, receives its default label and color;
    // entry 3 of the formulas receives its single default.
    EXPECT_EQ(rows(2).size(), 2u);
    EXPECT_EQ(rows(11).size(), 1u);
}

// ---- fixDeviceTypes --------------------------------------------------------

// Past the committed devices the scan ends at the first gap (index 5 is not reached).
TEST_F(NodeFormatTest, FixDeviceTypesClearsTheMasterBitOfEveryPendingSlave) {
    // Indexes 0 to 2 are both committed and pending, 3 and 5 only pending. Index 0 is the master
    // and keeps 33058. Index 1 loses the master bit, 33041 - 32768 = 273, and 290 at index 2 has
    // no such bit to lose.
    runSqlOnFile(configPath_, R"(
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '33041', 'int', 0);
INSERT INTO dataItems VALUES (1, 1, 'deviceType', '273', 'int', 0);
INSERT INTO dataItems VALUES (1, 2, 'deviceType', '290', 'int', 0);
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '33058', 'int', 1);
INSERT INTO dataItems VALUES (1, 1, 'deviceType', '33041', 'int', 1);
INSERT INTO dataItems VALUES (1, 2, 'deviceType', '290', 'int', 1);
INSERT INTO dataItems VALUES (1, 3, 'deviceType', 'abc', 'int', 1);
INSERT INTO dataItems VALUES (1, 5, 'deviceType', '33041', 'int', 1);
)");
    CapturedOutput output;
    config_.fixDeviceTypes();
    EXPECT_EQ(output.text(),
              "fixDeviceTypes: Start\nfixDeviceTypes: Converting deviceType failed!\n");
    // Only pending rows are compared. The value abc is reported and left as it stands, and 33041
    // at index 5 survives because the gap at 4 ends the scan.
    EXPECT_EQ(queryRows(configPath_, "SELECT listIndex, value FROM dataItems WHERE nodeId = 1 AND "
                                     "transactionLock = 1 ORDER BY listIndex"),
              (std::vector<std::string>{"0|33058", "1|273", "2|290", "3|abc", "5|33041"}));
}

}  // namespace
