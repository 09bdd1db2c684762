/*
 * Checks the node export below the level of the program, in two steps that can be tested apart.
 * The selection turns a word such as SYSTEM or a device number into a list of nodes and, for each
 * node, its rows; this needs a database. The formatting turns such a list into the XML text and
 * works on hand-made data as well. exportNodeFormat joins the two, and the tests make sure that a
 * failure in the selection leaves no file.
 */
#include "export/node_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "common/testing/failure.h"
#include "export/export_failure.h"
#include "export/node_selection.h"
#include "export/tests/export_fixture.h"

namespace {

// Rows in (listIndex, key) order, the order the engine's index gives them.
const char* const kRowsSql = R"(
INSERT INTO dataItems VALUES (10, 0, 'timeSource', '2', NULL, 0);
INSERT INTO dataItems VALUES (10, 0, 'timeZone', '1', NULL, 0);
INSERT INTO dataItems VALUES (11, 0, 'hornInternal', '0', NULL, 0);
INSERT INTO dataItems VALUES (11, 1, 'hornInternal', '1', NULL, 0);
INSERT INTO dataItems VALUES (11, 2, 'hornInternal', 'beyond arraySize', NULL, 0);
INSERT INTO dataItems VALUES (12, 0, 'layout', 'grid', NULL, 0);
INSERT INTO dataItems VALUES (100, 5, 'label', 'five', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'k<&>', 'two
lines', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'label', 'a<b & c>d "q" ''a''', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'labelFormat', '7', NULL, 7);
INSERT INTO dataItems VALUES (100, 1, 'labelFormat', '8', NULL, 1);
INSERT INTO dataItems VALUES (100, 3, 'label', 'three', NULL, 0);
INSERT INTO dataItems VALUES (100, 0, 'label', 'zero', NULL, 0);
INSERT INTO dataItems VALUES (100, 2, 'label', 'only pending', NULL, 1);
INSERT INTO dataItems VALUES (101, 0, 'deviceType', '32870', NULL, 0);
INSERT INTO dataItems VALUES (101, 1, 'deviceType', '4', NULL, 0);
)";

class NodeFormatTest : public ::testing::Test {
protected:
    // The tree and its rows are written to the file before the connection under test opens it.
    void SetUp() override {
        path_ = dir_.file("ZelConfig.db");
        createTestDatabase(path_, std::string(kSmallTreeSql) + kRowsSql);
        db_.openDatabase(path_);
    }

    // "name:i,j name2:" for each selected node, its list indexes ascending.
    std::string summary(const std::string& selection) {
        std::vector<StructNodeInfo> nodes;
        NodeItemMap items;
        // Fills both containers: the nodes in export order, and the rows by node id.
        selectExportNodes(db_, selection, nodes, items);
        std::string s;
        for (const auto& node : nodes) {
            // A set, because several keys share one list index and each index should be named
            // once. A node without rows adds nothing after its colon, as in "buttons:", and so
            // differs from a node that was not selected.
            std::set<int32_t> indexes;
            for (const auto& row : items[node.nodeId]) indexes.insert(row.listIndex);
            s += (s.empty() ? "" : " ") + node.nodeName + ":";
            std::string list;
            for (int32_t i : indexes) list += (list.empty() ? "" : ",") + std::to_string(i);
            s += list;
        }
        return s;
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file.
    TempDirectory dir_;
    std::string path_;
    ConfigDatabase db_{kEmittraProfile};
};

TEST_F(NodeFormatTest, SelectionsChooseNodesAndWindows) {
    // Buttons have two entries per device, so device 1 looks at the indexes 2 and 3 and device 2
    // at 4 and 5. HornControl has two entries, so its row at index 2 is left out. The node under
    // "/display" belongs to DISPLAY and ALL but not to SYSTEM. A device without rows still selects
    // its nodes, whereas -1 selects none. The order in ALL is that of the node ids, not of the
    // inserts.
    const struct {
        const char* selection;
        const char* nodes;
    } cases[] = {
        {"SYSTEM", "time:0 hornControl:0,1"},
        {"DISPLAY", "displayLayout:0"},
        {"ALL", "time:0 hornControl:0,1 displayLayout:0 buttons:0,1,3,5 deviceConfigurations:0,1"},
        {"0", "buttons:0,1 deviceConfigurations:0"},
        {"1", "buttons:3 deviceConfigurations:1"},  // the pending row at 2 is not seen
        {"2", "buttons:5 deviceConfigurations:"},
        {"3abc", "buttons: deviceConfigurations:"},
        {"7", "buttons: deviceConfigurations:"},
        {"-1", ""},
        // 2^30 * 2 does not fit 32 bits: the window must not wrap onto other rows
        {"1073741824", "buttons: deviceConfigurations:"},
        {"2147483647", "buttons: deviceConfigurations:"},
    };
    for (const auto& c : cases) EXPECT_EQ(summary(c.selection), c.nodes) << c.selection;
}

TEST_F(NodeFormatTest, FailuresOfTheSelection) {
    std::vector<StructNodeInfo> nodes;
    NodeItemMap items;
    // The word is neither a keyword nor the start of a number. The same message comes back in the
    // next test with the prefix that exportNodeFormat puts before it.
    EXPECT_EQ(failureOf([&] { selectExportNodes(db_, "abc", nodes, items); }), "no conversion possible");
    std::vector<NodeItem> rows;
    EXPECT_EQ(failureOf([&] { getNodeItems(db_, rows, "/no/such/node", 0, 1); }), "unknown path");
}

TEST_F(NodeFormatTest, AFailedSelectionWritesNoFile) {
    try {
        exportNodeFormat(db_, "abc", dir_.file("x.xml"));
        FAIL() << "no failure";
    } catch (const ExportFailure& f) {
        EXPECT_EQ(f.line(), "error in database: no conversion possible");
    }
    EXPECT_FALSE(std::ifstream(dir_.file("x.xml")).good());
    // The table is dropped through the file while db_ stays open, so the next statement prepared
    // on db_ fails.
    runSqlOnFile(path_, "DROP TABLE dataItems;");
    try {
        exportNodeFormat(db_, "SYSTEM", dir_.file("x.xml"));
        FAIL() << "no failure";
    } catch (const ExportFailure& f) {
        // Only the start is compared, since the rest of the line is the database's own message.
        EXPECT_EQ(f.line().rfind("error in database: Failed to prepare command: ", 0), 0u) << f.line();
    }
    EXPECT_FALSE(db_.isOpen()) << "a failed prepare closes the database";
    EXPECT_FALSE(std::ifstream(dir_.file("x.xml")).good());
}

TEST_F(NodeFormatTest, DocumentOfNodesWithAndWithoutRows) {
    // Built by hand, so this test controls names, order and values without going through the
    // selection.
    std::vector<StructNodeInfo> nodes(2);
    nodes[0].nodeId = 5;
    nodes[0].nodeName = "n&<";  // names and paths as stored
    nodes[0].nodePath = "/p>";
    nodes[1].nodeId = 6;
    nodes[1].nodeName = "empty";
    nodes[1].nodePath = "/e";
    NodeItemMap items;
    // The rows are out of order on purpose. List indexes are sorted, so -1 comes before 5, and the
    // two rows of index 5 are gathered although another row stands between them. Within one index
    // the rows keep their given order, b before a. Node 6 has no entry here and is written as an
    // empty node.
    items[5] = {{5, "b", "x"}, {-1, "a", "<&>"}, {5, "a", "y"}};
    // The time is passed in, so the whole text can be compared. Lines end in LF at this stage; the
    // exported file has CR LF. Values are escaped, while the node name and path are written as
    // they are.
    EXPECT_EQ(nodeFormatXml(nodes, items, "2026-12-18 09:05:01"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- generated on 2026-12-18 09:05:01 by Emittra, v1.02.00 -->\n"
              "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" type=\"ZEL_2020\" "
              "xsi:noNamespaceSchemaLocation=\"ZELConfigParameter_v200.xsd\">\n"
              "   <SchemaVersion>v2.00.00</SchemaVersion>\n"
              "      <node name= \"n&<\" path=\"/p>\">\n"
              "         <struct listIndex= \"-1\">\n"
              "            <key-value-pair>\n"
              "               <key>a</key>\n"
              "               <value>&lt;&amp;&gt;</value>\n"
              "            </key-value-pair>\n"
              "         </struct>\n"
              "         <struct listIndex= \"5\">\n"
              "            <key-value-pair>\n"
              "               <key>b</key>\n"
              "               <value>x</value>\n"
              "            </key-value-pair>\n"
              "            <key-value-pair>\n"
              "               <key>a</key>\n"
              "               <value>y</value>\n"
              "            </key-value-pair>\n"
              "         </struct>\n"
              "      </node>\n"
              "      <node name= \"empty\" path=\"/e\">\n"
              "      </node>\n"
              "</Config>\n");
}

// A key or value no XML document can carry fails the document, named by node,
// list index and key; a valid character beyond the ASCII range passes.
TEST_F(NodeFormatTest, TextsThatXmlCannotCarryFailTheDocument) {
    std::vector<StructNodeInfo> nodes(1);
    nodes[0].nodeId = 5;
    nodes[0].nodePath = "/devices/buttons";
    // The byte number in the message counts from 0: in "esc" followed by 0x1b the bad byte is
    // number 3, in "k" followed by 0x01 it is number 1. A bad value is located by node, index and
    // key, a bad key by node and index. The first case has characters of two and four bytes in
    // UTF-8 and must pass.
    const struct {
        NodeItem row;
        std::string failure;
    } cases[] = {
        {{3, "label", "ok \xC3\x84 \xF0\x9F\x98\x80"}, "(no failure)"},
        {{3, "label", "esc\x1b"},
         "the value of /devices/buttons[3].label holds a character that XML cannot carry (byte 3)"},
        {{-2, "k\x01", "v"}, "a key of /devices/buttons[-2] holds a character that XML cannot carry (byte 1)"},
    };
    for (const auto& c : cases) {
        NodeItemMap items;
        // A valid row stands before the one under test, so the message has to name the row that
        // failed and not simply the first.
        items[5] = {{0, "first", "fine"}, c.row};
        EXPECT_EQ(failureOf([&] { nodeFormatXml(nodes, items, "2026-12-18 09:05:01"); }), c.failure);
    }
}

}  // namespace
