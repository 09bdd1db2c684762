// The IEC objects of device 0's file, made from the signal tables.
#include "sheetconvert/merge/iec_objects.h"

#include <gtest/gtest.h>

#include "sheetconvert/merge/device_merge.h"
#include "sheetconvert/merge/tests/merge_fixture.h"

namespace {

// Builds one object in the shape the merge copies. The values are 0 except pulse, whose 7 makes it
// visible in a new object that the child came from the template. `extra` goes in as raw markup
// after the fixed children.
std::string object(const char* tag, int id, const char* asdu = "0", const char* extra = "") {
    return std::string("<") + tag + " id=\"" + std::to_string(id) +
           "\" channelNr=\"0\" channelTyp=\"0\"><asdu>" + asdu +
           "</asdu><ioa>0</ioa><type>0</type><linkUse>0</linkUse><blocked>0</blocked><pulse>7</pulse>" +
           extra + "</" + tag + ">";
}

// Device 0 (48 inputs, 16 relays: 33382) with the two template objects, an
// object 2010 already present and a Modbus protocol beside.
std::string deviceZero(const std::string& objects) {
    // 33382 is 0x8266: the lowest four bits are 6 (6 * 8 = 48 inputs) and bits 8 to 11 are 2 (2 *
    // 8 = 16 relays), the same places that device() fills for the other devices.
    return "<?xml version=\"1.0\"?>\n<Config type=\"DVQ_FW10.0\">\n<AnnunciatorConfig><deviceTyp>33382</deviceTyp>"
           "</AnnunciatorConfig>\n<protocols>\n<protocol type=\"Modbus\"><iecObjekt id=\"1001\"/></protocol>\n"
           "<protocol type=\"IEC101-104\">\n" + objects + "</protocol>\n</protocols>\n</Config>\n";
}

// Ids are channel type * 1000 + channel number, with 1000000 added for client objects. So 2010 is
// the server object of type 2, channel number 10. It stands between the two templates so that a
// test can see whether it moves.
const std::string kTemplates = "  " + object("iecObjekt", 0) + "\n  " +
                               object("iecObjekt", 2010, "77", "<note>kept</note>") + "\n  " +
                               object("clientIecObjekt", 1000000) + "\n";

// A test fills tables_ first and then calls merge(), which writes device 0's file, runs the merge
// and opens the result. GoogleTest makes a new fixture for each test, so no table entry carries
// over from one test to the next.
class IecObjectsTest : public ::testing::Test {
protected:
    // Device `device` declares `inputs` inputs and `relays` relays.
    void device(int number, int inputs, int relays) {
        tables_->deviceInUse[number] = true;
        // Device 0's template comes from merge(), since its objects differ from test to test.
        if (number == 0) return;
        // Counts are stored in units of eight, so they should be multiples of 8, as a remainder is
        // lost. 8 inputs and 8 relays give 1 | 1 << 8 = 257; 16 inputs without relays give 2.
        int value = inputs / 8 | (relays / 8) << 8;
        tree_.writeTemplate("device" + std::to_string(number) + ".xml",
                            "<Config><AnnunciatorConfig><deviceTyp>" + std::to_string(value) +
                                "</deviceTyp></AnnunciatorConfig></Config>");
    }
    void seen(int kind, std::initializer_list<int> fields) {
        // Entry 0 says that some column of the kind was found. It is set even when `fields` names
        // no field.
        tables_->kindColumnSeen[kind][0] = true;
        for (int field : fields) tables_->kindColumnSeen[kind][field] = true;
    }
    // The tables are not reset here: a second call in the same test merges the same signals into a
    // new device.xml.
    MergedDocument merge(const std::string& objects = kTemplates) {
        tree_.writeTemplate("device.xml", deviceZero(objects));
        tables_->deviceInUse[0] = true;
        mergeDeviceXml(*tables_, tree_.base());
        return MergedDocument(tree_.path("KVO/tmp/impExcel/device.xml"));
    }
    // `what` is a child name or an attribute such as "@channelNr". The element name can stay open
    // because client ids lie 1000000 above server ids.
    std::string at(const MergedDocument& doc, int id, const std::string& what) {
        return doc.text("//protocol[@type='IEC101-104']/*[@id='" + std::to_string(id) + "']/" + what);
    }
    MergeTree tree_;
    std::unique_ptr<SignalTables> tables_ = emptyTables();
};

TEST_F(IecObjectsTest, ServerAndClientObjectsOfTheSeenKinds) {
    SignalTables& t = *tables_;
    // Opens input channels 49 to 56 and relay channels 41 to 48. Channel 51 below is 1 * 48 + 3.
    device(1, 8, 8);
    seen(kKindUndelayed, {kObjectAsdu, kObjectIoa, kObjectIecType, kObjectBlocked});
    seen(kKindRelaySet, {kObjectAsdu, kObjectLinkMask});
    // Device 1, input 3: channel 51.
    t.channelInUse[51] = true;
    // The entries follow ObjectField, with index 0 unused: ASDU 5, IOA 66051, type 30, no links,
    // blocked 1, not double.
    t.serverObjects[51][kKindUndelayed] = {0, 5, 66051, 30, 0, 1, 0};
    t.clientObjects[51][kKindUndelayed] = {0, 6, 16777215, 1, 0, 1, 0};
    // Device 0, relay 1: relay channel 1, server and client.
    t.channelInUse[1] = true;
    // This object is wanted for its ASDU, while the client object below has ASDU 0 and is made for
    // its links alone.
    t.serverObjects[1][kKindRelaySet] = {0, 9, 0, 0, 0b1010, 0, 0};
    // Bits 0 and 31 are set. The expected text 2147483649 shows that the mask is written unsigned.
    t.clientObjects[1][kKindRelaySet] = {0, 0, 0, 0, 0x80000001u, 0, 0};
    // Channel 52 has values but is not in use; channel 53 is in use without ASDU or links.
    t.serverObjects[52][kKindUndelayed] = {0, 5, 1, 1, 0, 0, 0};
    // An IOA and a type alone do not make an object: with ASDU 0 and no links, no 1053 appears.
    t.channelInUse[53] = true;
    t.serverObjects[53][kKindUndelayed] = {0, 0, 4, 1, 0, 0, 0};

    MergedDocument doc = merge();
    ASSERT_TRUE(doc.parsed());
    const std::string p = "//protocol[@type='IEC101-104']/";
    EXPECT_EQ(doc.count(p + "iecObjekt"), 4);  // templates 0 and 2010, 1051, 25009
    EXPECT_EQ(doc.count(p + "clientIecObjekt"), 3);
    EXPECT_EQ(at(doc, 1051, "@channelNr"), "51");
    EXPECT_EQ(at(doc, 1051, "@channelTyp"), "1");
    EXPECT_EQ(at(doc, 1051, "asdu"), "5");
    EXPECT_EQ(at(doc, 1051, "ioa"), "66051");
    EXPECT_EQ(at(doc, 1051, "type"), "30");
    EXPECT_EQ(at(doc, 1051, "linkUse"), "0");   // no link column of the kind: the template's
    // The flag 1 is written as a mask with a bit for each link: 15 is the four server links, and
    // 4294967295 further down the 32 client links.
    EXPECT_EQ(at(doc, 1051, "blocked"), "15");
    EXPECT_EQ(at(doc, 1051, "pulse"), "7");     // other children as the template has them
    EXPECT_EQ(at(doc, 1001051, "ioa"), "16777215");
    EXPECT_EQ(at(doc, 1001051, "blocked"), "4294967295");
    EXPECT_EQ(doc.text(p + "clientIecObjekt[@id='1001051']/@channelNr"), "51");
    // Relay channel 1 has the index 0, and relay numbers of type 25 start at 9, hence id 25 * 1000
    // + 9.
    EXPECT_EQ(at(doc, 25009, "@channelNr"), "9");
    EXPECT_EQ(at(doc, 25009, "@channelTyp"), "25");
    EXPECT_EQ(at(doc, 25009, "linkUse"), "10");
    EXPECT_EQ(at(doc, 25009, "blocked"), "0");  // no blocked column of the kind: unchanged
    EXPECT_EQ(at(doc, 1025009, "linkUse"), "2147483649");
    EXPECT_EQ(at(doc, 1025009, "asdu"), "0");
    // The templates stay, the other protocol is untouched.
    EXPECT_EQ(at(doc, 0, "asdu"), "0");
    EXPECT_EQ(at(doc, 1000000, "asdu"), "0");
    EXPECT_EQ(doc.count("//protocol[@type='Modbus']/*"), 1);
}

TEST_F(IecObjectsTest, ExistingObjectsKeepTheirPlaceAndUnseenFields) {
    SignalTables& t = *tables_;
    seen(kKindDelayed, {kObjectIoa});
    t.channelInUse[10] = true;
    // ASDU 3 and type 9 must not reach object 2010, because seen() names the IOA column alone. The
    // object keeps its 77 and 0.
    t.serverObjects[10][kKindDelayed] = {0, 3, 4242, 9, 0, 0, 0};
    t.channelInUse[11] = true;
    // Type 2 and channel 11 give 2011, which the template file does not hold. The ASDU 3 is enough
    // to have it made, although the ASDU column was not seen.
    t.serverObjects[11][kKindDelayed] = {0, 3, 11, 0, 0, 0, 0};
    MergedDocument doc = merge();
    const std::string p = "//protocol[@type='IEC101-104']/";
    // The position counts all element children of the protocol: 2010 is still second, after
    // template 0.
    EXPECT_EQ(doc.text(p + "*[2]/@id"), "2010");
    EXPECT_EQ(at(doc, 2010, "ioa"), "4242");
    EXPECT_EQ(at(doc, 2010, "asdu"), "77");
    EXPECT_EQ(at(doc, 2010, "type"), "0");
    EXPECT_EQ(at(doc, 2010, "note"), "kept");
    // The new server object is added at the end, behind the client template, and not next to the
    // other server objects.
    EXPECT_EQ(doc.text(p + "*[last()]/@id"), "2011");
    // The layout text after the server template follows every object.
    std::string text = tree_.output("device.xml");
    // Checked on the raw bytes, because an XML parser turns "\r\n" into "\n" and XPath could not
    // show the line ends.
    EXPECT_NE(text.find("\r\n  <iecObjekt id=\"2011\" channelNr=\"11\" channelTyp=\"2\">"),
              std::string::npos) << text;
    // The template file has "</protocol>" at the start of its line. The two blanks here come from
    // the layout text copied along with the last object.
    EXPECT_NE(text.find("</iecObjekt>\r\n  </protocol>"), std::string::npos) << text;
}

TEST_F(IecObjectsTest, DoubleObjectsTakeEveryOtherChannel) {
    SignalTables& t = *tables_;
    // The double column is not marked as seen, yet the double flag in the rows below still decides
    // the channel type.
    seen(kKindUndelayed, {kObjectAsdu});
    seen(kKindRelaySet, {kObjectAsdu});
    // Channels 1 and 2 have the indexes 0 and 1. Index 0 gives number 0 / 2 + 1 = 1 for type 13
    // and 0 / 2 + 5 = 5 for type 26.
    for (int channel : {1, 2}) {
        t.channelInUse[channel] = true;
        t.serverObjects[channel][kKindUndelayed] = {0, 1, 0, 0, 0, 0, 1};
        t.serverObjects[channel][kKindRelaySet] = {0, 1, 0, 0, 0, 0, 1};
    }
    MergedDocument doc = merge();
    EXPECT_EQ(at(doc, 13001, "@channelNr"), "1");
    EXPECT_EQ(at(doc, 13001, "@channelTyp"), "13");
    EXPECT_EQ(at(doc, 26005, "@channelNr"), "5");
    EXPECT_EQ(doc.count("//protocol[@type='IEC101-104']/iecObjekt"), 4);  // channel index 1 is odd: no object of its own
}

TEST_F(IecObjectsTest, NothingBeyondTheDeclaredCapacityOrWithoutTemplate) {
    SignalTables& t = *tables_;
    // 16 inputs end at channel 2 * 48 + 16 = 112, so 112 is the last one allowed and 113 the first
    // one refused.
    device(2, 16, 0);
    seen(kKindStatus, {kObjectAsdu});
    seen(kKindRelay, {kObjectAsdu});
    for (int input : {16, 17}) {  // device 2, inputs 16 and 17: channels 112 and 113
        t.channelInUse[96 + input] = true;
        t.serverObjects[96 + input][kKindStatus] = {0, 1, 0, 0, 0, 0, 0};
    }
    // Relay channels count 40 to a device: 2 * 40 + 1 = 81.
    t.channelInUse[81] = true;  // device 2, relay 1: no relays declared
    t.serverObjects[81][kKindRelay] = {0, 1, 0, 0, 0, 0, 0};
    // Channel 60 is 1 * 48 + 12, an input of device 1.
    t.channelInUse[60] = true;  // device 1 is not in use: capacity 0
    t.serverObjects[60][kKindStatus] = {0, 1, 0, 0, 0, 0, 0};
    // Channel 5 lies within device 0's 48 inputs, so the missing column is what keeps this object
    // out.
    t.channelInUse[5] = true;   // kind 3 has no column: no unacknowledged object
    t.serverObjects[5][kKindUnacknowledged] = {0, 1, 0, 0, 0, 0, 0};
    MergedDocument doc = merge();
    EXPECT_EQ(doc.count("//protocol[@type='IEC101-104']/iecObjekt[@id='5112']"), 1);
    // The two server templates, 0 and 2010, and the new 5112.
    EXPECT_EQ(doc.count("//protocol[@type='IEC101-104']/iecObjekt"), 3);

    // Without template objects nothing new is made.
    MergedDocument bare = merge(object("iecObjekt", 5112, "1"));
    // The tables still hold the signals from above. The object 5112 that is already there stays
    // the single one.
    EXPECT_EQ(bare.count("//protocol[@type='IEC101-104']/iecObjekt"), 1);
    EXPECT_EQ(bare.count("//clientIecObjekt"), 0);
}

TEST(ChannelNumbering, FollowsTheChannelType) {
    struct Case {
        int kind;
        bool doubleSet;
        int j;
        int type;
        int number;
    };
    // `j` is the channel's index from 0. Inputs give j + 1, or j / 2 + 1 when double (4 gives 3).
    // Relay indexes count 40 to a device but the numbers 48: 46 is device 1, index 6, so 48 + 6 +
    // 9 = 63, and 42 double is 24 + 1 + 5 = 30. The unused kind 8 gives type 0.
    const Case cases[] = {
        {kKindUndelayed, false, 50, 1, 51},   {kKindUndelayed, true, 0, 13, 1},
        {kKindUndelayed, true, 4, 13, 3},     {kKindDelayed, false, 0, 2, 1},
        {kKindStatusSet, false, 191, 22, 192}, {kKindInputSet, false, 7, 21, 8},
        {kKindRelay, false, 0, 10, 9},        {kKindRelay, false, 46, 10, 63},
        {kKindRelaySet, false, 0, 25, 9},     {kKindRelaySet, true, 0, 26, 5},
        {kKindRelaySet, true, 42, 26, 30},    {8, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        int type = channelTypeOf(c.kind, c.doubleSet);
        EXPECT_EQ(type, c.type) << c.kind;
        EXPECT_EQ(channelNumberOf(type, c.j), c.number) << c.kind << " " << c.j;
    }
}

}  // namespace
