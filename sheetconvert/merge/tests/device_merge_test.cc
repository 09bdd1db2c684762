// The merge of reports, relays and logic objects into device templates, and
// the templates it refuses.
#include "sheetconvert/merge/device_merge.h"

#include <gtest/gtest.h>

#include "sheetconvert/merge/tests/merge_fixture.h"
#include "sheetconvert/merge/xml_edit.h"

namespace {

// A template with reports 1 and 2, relays 1 and 7 and two logic objects; the
// device type declares 48 inputs and 16 relays.
std::string deviceTemplate(const std::string& rootAttributes = R"( type="DVQ_FW10.0")") {
    // The raw string opens with a line break, so the layout between elements becomes text nodes.
    // Label 2 is an empty element, so a name written there has no old text to replace.
    std::string report = R"(
      <report reportId="%">
        <report-active>0</report-active>
        <inout>0</inout>
        <labelname labelnameId="1">old name</labelname>
        <labelname labelnameId="2"/>
        <reporting-type>0</reporting-type>
        <reporting-principle>0</reporting-principle>
        <debounce><time>10</time></debounce>
        <delay><time>0</time><edge>0</edge></delay>
        <deflutter><time>0</time><count>0</count></deflutter>
        <sequenceActivation sequenceActivationId="1">0</sequenceActivation>
        <sequenceActivation sequenceActivationId="2">0</sequenceActivation>
        <sequenceActivation sequenceActivationId="3">0</sequenceActivation>
        <hornActivation>1</hornActivation>
      </report>)";
    std::string relay = R"(
      <relais relaisId="%"><input>0</input><active>0</active><invert>0</invert><paralell>0</paralell><function type="IEC61850"><enabled>0</enabled></function><wipedelay>0</wipedelay></relais>)";
    auto numbered = [](std::string text, int n) {
        return text.replace(text.find('%'), 1, std::to_string(n));
    };
    // 33382 is 0x8266: the low bits give 6 x 8 = 48 inputs, bits 8 to 10 give 2 x 8 = 16 relays.
    // The lines end in a bare LF, so a CR in an output file comes from saving.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config" + rootAttributes +
           ">\n  <AnnunciatorConfig>\n    <deviceTyp>33382</deviceTyp>\n    <deviceName>D</deviceName>\n"
           "    <reportCollection>" + numbered(report, 1) + numbered(report, 2) +
           "\n      <report reportId=\"02\"><inout>9</inout></report>"
           "\n    </reportCollection>\n    <relaisCardCollection>" + numbered(relay, 1) +
           numbered(relay, 7) + "\n    </relaisCardCollection>\n"
           "    <logicConf><logicObj logicObjId=\"1\">old</logicObj><logicObj logicObjId=\"3\"/></logicConf>\n"
           "  </AnnunciatorConfig>\n</Config>\n";
}

// GoogleTest builds a new fixture for each test, so each starts with four identical templates and
// empty tables, and has to set the in-use and column-seen flags it needs before merging.
class DeviceMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"device.xml", "device1.xml", "device2.xml", "device3.xml"})
            tree_.writeTemplate(name, deviceTemplate());
    }
    // Works from the saved file, so it is of use only after the merge and shows what reached the
    // disk, not the tree in memory.
    MergedDocument merged(const std::string& name) {
        return MergedDocument(tree_.path("KVO/tmp/impExcel/" + name));
    }
    MergeTree tree_;
    std::unique_ptr<SignalTables> tables_ = emptyTables();
};

TEST_F(DeviceMergeTest, OnlyTheDevicesInUseAreWritten) {
    tables_->deviceInUse[0] = tables_->deviceInUse[2] = true;
    EXPECT_EQ(mergeDeviceXml(*tables_, tree_.base()), 0);
    EXPECT_TRUE(tree_.outputExists("device.xml"));
    EXPECT_FALSE(tree_.outputExists("device1.xml"));
    EXPECT_TRUE(tree_.outputExists("device2.xml"));
    EXPECT_FALSE(tree_.outputExists("device3.xml"));
    // Nothing in use beyond the devices: the files are the templates, line ends CR LF.
    std::string text = tree_.output("device2.xml");
    EXPECT_NE(text.find("<deviceName>D</deviceName>\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    EXPECT_EQ(merged("device2.xml").text("//report[@reportId='1']/labelname[@labelnameId='1']"), "old name");
    // The merge log names the files' top elements, device 2 before device 0.
    std::string log = readFile(tree_.path("KVO/tmp/xml_creat_log.tmp"));
    EXPECT_NE(log.find("L0: Config; type = DVQ_FW10.0\n"), std::string::npos) << log;
}

TEST_F(DeviceMergeTest, ReportsTakeTheSeenColumnsOfTheirInput) {
    SignalTables& t = *tables_;
    t.deviceInUse[1] = true;
    t.inputInUse[1][1] = true;
    auto& in = t.inputProperties[1][1];
    for (int field : {kInputSignalName1, kInputSignalName2, kInputNormallyClosed, kInputDebounceTime,
                      kInputResponseDelay, kInputEdge, kInputDeflutterNumber, kInputDeflutterTime,
                      kInputCollectiveReport1, kInputCollectiveReport2, kInputCollectiveReport3,
                      kInputHorn, kInputType, kInputActive})
        t.inputColumnSeen[field] = true;  // not kInputOperation: reporting-type stays
    // Names are plain text, not markup: the &amp; must come back as those five characters, and &x;
    // must not turn into an entity reference, which would be undeclared here.
    t.signalName1[1][1] = "A & B <x> &amp; ü";
    t.signalName2[1][1] = "&x;";
    // Differs from the template's 0: if the seen flag were ignored, reporting-type would read 1.
    in[kInputOperation] = 1;
    in[kInputNormallyClosed] = 1;
    in[kInputDebounceTime] = 1500;   // cut to 1000
    // 32768 + 45 = 32813. The value has to arrive whole, without a limit like the one that cuts
    // the debounce time.
    in[kInputResponseDelay] = 32813; // 45 s with bit 15
    in[kInputEdge] = 3;
    in[kInputDeflutterNumber] = 300; // cut to 255
    in[kInputDeflutterTime] = 65535;
    in[kInputCollectiveReport1] = 1;
    // The template's 0 has to survive: 2 is neither written nor turned into 1.
    in[kInputCollectiveReport2] = 2; // only 0 or 1 are written
    in[kInputCollectiveReport3] = 0;
    in[kInputHorn] = 2;
    in[kInputType] = 4;
    in[kInputActive] = 1;
    // Input 2 is not in use: its report keeps every value, though columns were seen.
    t.inputProperties[1][2][kInputType] = 2;

    mergeDeviceXml(t, tree_.base());
    MergedDocument doc = merged("device1.xml");
    ASSERT_TRUE(doc.parsed());
    const std::string r1 = "//report[@reportId='1']/";
    const std::pair<std::string, std::string> expected[] = {
        {"reporting-type", "0"},
        {"reporting-principle", "1"},
        {"report-active", "1"},
        {"inout", "4"},
        {"labelname[@labelnameId='1']", "A & B <x> &amp; ü"},
        {"labelname[@labelnameId='2']", "&x;"},
        {"debounce/time", "1000"},
        {"delay/time", "32813"},
        {"delay/edge", "3"},
        {"deflutter/time", "65535"},
        {"deflutter/count", "255"},
        {"sequenceActivation[@sequenceActivationId='1']", "1"},
        {"sequenceActivation[@sequenceActivationId='2']", "0"},
        {"sequenceActivation[@sequenceActivationId='3']", "0"},
        {"hornActivation", "2"},
    };
    for (const auto& [path, value] : expected) EXPECT_EQ(doc.text(r1 + path), value) << path;
    EXPECT_EQ(doc.text("//report[@reportId='2']/inout"), "0");
    EXPECT_EQ(doc.text("//report[@reportId='2']/labelname[@labelnameId='1']"), "old name");
    EXPECT_EQ(doc.text("//report[@reportId='02']/inout"), "9");  // not a plain decimal id
    // Literal text: no entity reference was made of "&x;".
    EXPECT_EQ(doc.count("//labelname//node()[not(self::text())]"), 0);
}

TEST_F(DeviceMergeTest, RelaysAndLogicObjectsOfTheirNumbersOnly) {
    SignalTables& t = *tables_;
    t.deviceInUse[0] = t.deviceInUse[1] = true;
    t.relayInUse[1][7] = true;
    for (int field = kRelayInput; field <= kLastRelayField; ++field) t.relayColumnSeen[field] = true;
    auto& relay = t.relayProperties[1][7];
    relay[kRelayInput] = 44;
    relay[kRelayActive] = 1;
    relay[kRelayInverted] = 1;
    relay[kRelayOutputParallel] = 1;
    relay[kRelayIecInterface] = 1;
    relay[kRelayPulseLength] = 250;
    // Differs from the template's 0: with relayInUse[0][7] unset, device.xml must still read 0
    // below.
    t.relayProperties[0][7][kRelayInput] = 5;  // device 0 has no row for relay 7
    // Logic objects have no device index, so this one flag acts on both files that contain object
    // 3.
    t.logicObjectInUse[3] = true;
    t.collectiveText[3] = "53|2|10";
    t.collectiveText[1] = "1|1";  // not in use

    mergeDeviceXml(t, tree_.base());
    MergedDocument one = merged("device1.xml");
    const std::string r7 = "//relais[@relaisId='7']/";
    // The first entry names std::pair and thereby fixes the element type of the list; the plain
    // braces after it convert to that type.
    for (auto [path, value] : {std::pair{"input", "44"}, {"active", "1"}, {"invert", "1"},
                               {"paralell", "1"}, {"function/enabled", "1"}, {"wipedelay", "250"}})
        EXPECT_EQ(one.text(r7 + path), value) << path;
    EXPECT_EQ(one.text("//relais[@relaisId='1']/input"), "0");
    EXPECT_EQ(merged("device.xml").text(r7 + "input"), "0");
    // Logic objects are written into every file that holds them.
    for (const char* name : {"device.xml", "device1.xml"}) {
        EXPECT_EQ(merged(name).text("//logicObj[@logicObjId='3']"), "53|2|10") << name;
        EXPECT_EQ(merged(name).text("//logicObj[@logicObjId='1']"), "old") << name;
    }
}

TEST_F(DeviceMergeTest, TemplatesOfAnotherKindLeaveNoFile) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: no template file
        int device;
        // The complete expected error stream, so an empty text demands silence and an extra line
        // from the XML library fails the case.
        const char* message;
    };
    // The cases fail at different points: missing, cut off, empty and undeclared-entity files
    // yield no document, a wrong root name is refused next, and the type is compared last. With
    // version first, the right type in second place does not help, because the merge looks at the
    // first attribute only.
    const Case cases[] = {
        {"missing, device 0", std::nullopt, 0, "Document not parsed successfully. \n"},
        {"missing, device 2", std::nullopt, 2, ""},
        {"not XML", std::string("<Config"), 0, "Document not parsed successfully. \n"},
        {"empty", std::string(""), 0, "Document not parsed successfully. \n"},
        {"another root", std::string("<Layer0 type=\"DVQ_FW10.0\"/>"), 1,
         "document of the wrong type, root node != layer0\n"},
        {"another type", deviceTemplate(R"( type="DVQ_FW9.0")"), 3,
         "wrong parameter file DVQ_FW10.0 needed\n"},
        {"type not first", deviceTemplate(R"( version="1" type="DVQ_FW10.0")"), 1,
         "wrong parameter file DVQ_FW10.0 needed\n"},
        {"an entity that is not declared", std::string("<Config>&x;</Config>"), 0,
         "Document not parsed successfully. \n"},
    };
    for (const Case& c : cases) {
        // A fresh directory tree for each case keeps out the fixture's ready templates, which
        // would otherwise stand in for a missing one, and the outputs of earlier cases.
        MergeTree tree;
        const char* name = c.device == 0 ? "device.xml" : c.device == 1 ? "device1.xml"
                                                        : c.device == 2 ? "device2.xml"
                                                                        : "device3.xml";
        if (c.text) tree.writeTemplate(name, *c.text);
        auto tables = emptyTables();
        tables->deviceInUse[c.device] = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(mergeDeviceXml(*tables, tree.base()), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_FALSE(tree.outputExists(name)) << c.what;
    }
    // A root without attributes is merged.
    MergeTree tree;
    // The type is checked only where a first attribute exists, so this bare root passes; the empty
    // AnnunciatorConfig leaves nothing to merge, yet the file is written.
    tree.writeTemplate("device.xml", "<Config><AnnunciatorConfig/></Config>");
    auto tables = emptyTables();
    tables->deviceInUse[0] = true;
    mergeDeviceXml(*tables, tree.base());
    EXPECT_TRUE(tree.outputExists("device.xml"));
}

TEST_F(DeviceMergeTest, AnOutputThatCannotBeSavedIsOneLine) {
    // Without the output directory the file cannot be created. This call removes only an empty
    // directory and throws on a full one. The template itself is valid, so the failure comes at
    // the save.
    std::filesystem::remove(tree_.path("KVO/tmp/impExcel"));
    tables_->deviceInUse[3] = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mergeDeviceXml(*tables_, tree_.base()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot save " + tree_.path("KVO/tmp/impExcel/device3.xml") + "\n");
}

TEST(XmlText, KeepsWhatXmlAllowsAndNothingElse) {
    // The length 9 is given because the zero byte would otherwise end the text after its first
    // letter. Characters that XML forbids are dropped, while bytes that are not UTF-8 become
    // U+FFFD (EF BF BD) one by one: two bad bytes give two, the five of the last case give five.
    const std::pair<std::string, std::string> cases[] = {
        {"Pumpe 1", "Pumpe 1"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {std::string("a\0b\x01\x08\x0B\x0C\x1F\x7F", 9), "ab\x7F"},
        {"Öl € \xF0\x9F\x98\x80", "Öl € \xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF!", "!"},                     // U+FFFE, U+FFFF
        {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // no UTF-8
        {"\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong, surrogate
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(xmlText(text), expected) << text;
}

TEST_F(DeviceMergeTest, ControlCharactersLeaveAFileThatParses) {
    tables_->deviceInUse[0] = true;
    tables_->inputInUse[0][1] = true;
    tables_->inputColumnSeen[kInputSignalName1] = true;
    // The literal is split because a hex escape swallows all hex digits that follow: \x01b in one
    // piece would be the single character 0x1B.
    tables_->signalName1[0][1] = "a\x01" "b\x1B" "c";
    mergeDeviceXml(*tables_, tree_.base());
    MergedDocument doc = merged("device.xml");
    ASSERT_TRUE(doc.parsed());
    EXPECT_EQ(doc.text("//report[@reportId='1']/labelname[@labelnameId='1']"), "abc");
}

TEST_F(DeviceMergeTest, TheDeclaredEncodingIsKept) {
    // Replaces the fixture's template for device 2. The label holds ä as the single byte 0xE4,
    // which is readable only because the encoding is declared; taken as UTF-8 it would be an
    // error.
    tree_.writeTemplate("device2.xml",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Config>\n<AnnunciatorConfig>"
                        "<reportCollection><report reportId=\"4\"><labelname labelnameId=\"1\">\xE4</labelname>"
                        "</report></reportCollection></AnnunciatorConfig>\n</Config>\n");
    tables_->deviceInUse[2] = true;
    tables_->inputInUse[2][4] = true;
    tables_->inputColumnSeen[kInputSignalName1] = true;
    tables_->signalName1[2][4] = "Öl €";
    mergeDeviceXml(*tables_, tree_.base());
    std::string text = tree_.output("device2.xml");
    EXPECT_NE(text.find("encoding=\"ISO-8859-1\""), std::string::npos);
    // Ö exists in ISO-8859-1 as the byte 0xD6, but the euro sign does not, so it is saved as a
    // reference to its code point: U+20AC is 8364.
    EXPECT_NE(text.find("\xD6l &#8364;"), std::string::npos) << text;
    // libxml2 holds text as UTF-8 whatever the file's encoding, and the reference is resolved on
    // reading, so the name comes back as it was put in.
    EXPECT_EQ(merged("device2.xml").text("//labelname"), "Öl €");
}

}  // namespace
