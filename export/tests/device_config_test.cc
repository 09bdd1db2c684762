// -w: the device file through a template, as the program writes it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <fstream>

#include "export/tests/export_fixture.h"

namespace {

// Tests whether the file can be opened for reading. The check creates nothing, so it can be used
// to show that a run left no file behind.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Each test gets a new object and so its own directory and its own database, filled for devices 0
// and 1. Tests put templates into that directory, run the program there and read back what it
// wrote.
class DeviceConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The updates come after the inserts of the tree, since an UPDATE changes rows that exist
        // and passes silently over those that do not. A device row has the list index device *
        // entries per device + entry. Index 1 of node 100 is therefore device 1, and index 48 of
        // node 102 is the first label of device 1, as the last test confirms with labelnameId 1.
        // The ampersand and angle brackets in the name are there to exercise the escaping.
        createTestDatabase(dir_.file("ZelConfig.db"),
                           installedTreeSql({0, 1}) +
                               "UPDATE dataItems SET value = 'Plant & <Co>' WHERE nodeId = 10 AND key = 'configName';"
                               "UPDATE dataItems SET value = '0' WHERE nodeId = 100 AND listIndex = 1 AND key = 'devicePresent';"
                               "UPDATE dataItems SET value = '273' WHERE nodeId = 100 AND listIndex = 1 AND key = 'deviceType';"
                               "UPDATE dataItems SET value = 'Pump\\Failure' WHERE nodeId = 102 AND listIndex = 48 AND key = 'label';");
    }
    // Puts the database setting in front of the test's own arguments. The program starts inside
    // the test directory, so the bare name finds the file made by SetUp, and bare output names end
    // up there too.
    EmittraRun run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-c", "ZelConfig.db"};
        all.insert(all.end(), args.begin(), args.end());
        return runEmittraProgram(all, dir_.path());
    }
    // Binary mode keeps CR LF and LF exactly as given. The temporary stream closes at the end of
    // the statement, so the template is complete on disk before a program reads it.
    void writeTemplate(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    }
    std::string file(const std::string& name) { return readFile(dir_.file(name)); }

    TempDirectory dir_;
};

TEST_F(DeviceConfigTest, RendersTheTemplateWithCrLfLineEnds) {
    // The first member comes from a system node and is the same for both devices; the second comes
    // from a device node and has to change with the device number given to -w.
    writeTemplate("t.xml", "<a>{{ configData_configName }}</a>\r\n<b>{{ deviceConfigurations_deviceType }}</b>\r\n");
    // devicePresent "0" is present: device 1 is rendered like any other
    const EmittraRun r = run({"-t", "t.xml", "-w", "0", "d0.xml", "-w", "1", "d1.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two -w actions in one command line are both carried out, in order, and each prints a line of
    // its own.
    EXPECT_EQ(r.out, "Write: d0.xml\nWrite: d1.xml\n");
    // The stored name is "Plant & <Co>", so the three special characters must arrive as entities,
    // while the markup and the CR LF of the template pass through unchanged.
    EXPECT_EQ(file("d0.xml"), "<a>Plant &amp; &lt;Co&gt;</a>\r\n<b>32870</b>\r\n");
    EXPECT_EQ(file("d1.xml"), "<a>Plant &amp; &lt;Co&gt;</a>\r\n<b>273</b>\r\n");
}

TEST_F(DeviceConfigTest, EachFailureHasItsLineAndLeavesTheEarlierFile) {
    // Three templates for different stages: one that renders, one whose if block has no end and so
    // fails while parsing, and one that parses but names a variable that is not in the data.
    writeTemplate("good.xml", "{{ configData_configName }}\n");
    writeTemplate("syntax.xml", "{% if configData_configName %}no end\n");
    writeTemplate("render.xml", "before {{ noSuchMember }}\n");
    // Each case fails at another point: no rows for device 3 (the tree is filled for 0 and 1), a
    // syntax error, a template that does not exist, an unknown variable, and an output directory
    // that does not exist. The expected text is the whole of standard error, including the blank
    // before the line end in the first case.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-t", "good.xml", "-w", "3", "out.xml"}, "no data for configuration (device 3) present \n"},
        {{"-t", "syntax.xml", "-w", "0", "out.xml"}, "template parse exception: unmatched if\n"},
        {{"-t", "missing.xml", "-w", "0", "out.xml"},
         "template parse exception: missing.xml: No such file or directory\n"},
        {{"-t", "render.xml", "-w", "0", "out.xml"},
         "template render exception: variable 'noSuchMember' not found\n"},
        {{"-t", "good.xml", "-w", "0", "no/dir/out.xml"},
         "cannot write no/dir/out.xml: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // The target is written afresh for each case, so a case that damaged it cannot affect the
        // next one.
        writeTemplate("out.xml", "earlier\r\n");
        const EmittraRun r = run(c.args);
        // The expected message is attached to the checks because the loop would otherwise not tell
        // which case failed.
        EXPECT_EQ(r.exitCode, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file("out.xml"), "earlier\r\n") << c.err;
        // A failed run must also leave no out.xml.partial beside the target.
        EXPECT_FALSE(exists(dir_.file("out.xml.partial"))) << c.err;
    }
}

// The installed template gives a device file whose values stand where the
// first-generation import reads them.
TEST_F(DeviceConfigTest, TheInstalledTemplateWritesAFirstGenerationDeviceFile) {
    // The program runs in the temporary directory, so DEVICE_TEMPLATE has to be a path that can be
    // found from there.
    const EmittraRun r = run({"-t", DEVICE_TEMPLATE, "-w", "0", "d0.xml", "-w", "1", "d1.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string d0 = file("d0.xml");
    EXPECT_EQ(d0.find("CDATA"), std::string::npos);
    // Compares the first line end only: with the CR at offset 37 the LF must be at 38. If the text
    // had no line end at all, the left side would be npos and the right side npos + 1, which is 0,
    // so the check fails then too.
    EXPECT_EQ(d0.find("\n"), d0.find("\r\n") + 1) << "CR LF line ends";

    // Parsing the result proves that it is well-formed, since a null document is returned
    // otherwise. The NONET flag keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlReadMemory(d0.data(), static_cast<int>(d0.size()), "d0.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << "not well-formed";
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // Gives the first text node below the path. The step "text()" is appended here, so the paths
    // in the table end with a slash. A path that matches nothing, or an element without text,
    // gives "(none)", which shows up in the comparison instead of ending the test.
    auto text = [&](const std::string& xpath) {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST (xpath + "text()").c_str(), ctx);
        std::string value = "(none)";
        if (result && result->nodesetval && result->nodesetval->nodeNr > 0) {
            // The content is a copy that belongs to the caller: it goes into the string first and
            // is then released with xmlFree.
            xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
            value = reinterpret_cast<const char*>(content);
            xmlFree(content);
        }
        xmlXPathFreeObject(result);
        return value;
    };
    const std::string P = "/Config/protocols/protocol[@type=\"IEC101-104\"]/";
    // Expected values are in decoded form, since the parser has already resolved the entities: the
    // name reads "Plant & <Co>" again. The errMask entry is found by its child element errId, the
    // other entries by an attribute or by position.
    const struct {
        std::string xpath, value;
    } cases[] = {
        {"/Config/SchemaVersion/", "v1.02.00"},
        {"/Config/configName/", "Plant & <Co>"},
        {"/Config/AnnunciatorConfig/deviceTyp/", "32870"},
        {"/Config/AnnunciatorConfig/deviceOptions/deviceOptionKeyLock/", "0"},
        {"/Config/AnnunciatorConfig/reportCollection/report[@reportId=\"48\"]/debounce/time/", "10"},
        {"/Config/AnnunciatorConfig/reportCollection/report[@reportId=\"1\"]/sequenceActivation[@sequenceActivationId=\"1\"]/", "1"},
        {"/Config/AnnunciatorConfig/buttonCollection/button[@buttonId=\"1\"]/labelname/", "Acknowledge"},
        {"/Config/AnnunciatorConfig/functionInputCollection/functionInputExt[@functionInputId=\"3\"]/delay/", "0"},
        {"/Config/AnnunciatorConfig/relaisCollection/relais[@relaisId=4]/buttMode/", "1"},
        {"/Config/AnnunciatorConfig/relaisCardCollection/relais[@relaisId=\"40\"]/wipedelay/", "0"},
        {"/Config/AnnunciatorConfig/analogCardCollection/analogInput[@analogInputId=\"8\"]/upperLimit/", "100"},
        {"/Config/AnnunciatorConfig/ledColorVal/led[@ledId=\"48\"]/ledOperOn/", "1"},
        {"/Config/AnnunciatorConfig/ledTrapConf/ledConf[@ledConfId=\"30\"]/", "29"},
        {"/Config/AnnunciatorConfig/errMaskConf/errMask[errId=\"16\"]/errBlink/", "1"},
        {"/Config/AnnunciatorConfig/alarmSequenceCollection/horn[@hornId=2]/horn-assignment-mask/", "2"},
        {"/Config/AnnunciatorConfig/communicationWatchdogConf/watchdogTimeout/", "60"},
        {"/Config/DeviceConfiguration/EthernetInterface[@EthernetInterfaceId=\"ETH1\"]/ipAddress/", "192.168.2.100"},
        {"/Config/DeviceConfiguration/EthernetInterface[@EthernetInterfaceId=\"ETH0\"]/dns/server[@serverId=\"2\"]/", "0.0.0.0"},
        {"/Config/DeviceConfiguration/secureTable/secPorts/iecPort[@iecPortId=\"4\"]/", "2404"},
        {"/Config/DeviceConfiguration/SerialInterface[@SerialInterfaceId=\"5\"]/baud/", "19200"},
        {"/Config/TimeConfiguration/ntp/intervall/", "3600"},
        {"/Config/TimeConfiguration/timeSourceSelect/", "0"},
        {P + "link[@linkId=4]/quitSeqTimeoutT1/", "15"},
        {P + "clientLink[@linkId=1]/doQuitTimeoutT2/", "10"},
        {P + "clientLink[@linkId=32]/port/", "2404"},
        {P + "iecObjekt[1]/spontUrs/", "1"},
        {P + "clientIecObjekt[1]/GAaktiv/", "1"},
        {"/Config/protocols/protocol[@type=\"Modbus\"]/mLink[@linkId=1]/mPort/", "502"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.xpath), c.value) << c.xpath;
    // An attribute has no text() child, so the helper above cannot read it and the expression is
    // evaluated directly. Exactly one node must match.
    xmlXPathObjectPtr attr = xmlXPathEvalExpression(
        BAD_CAST (P + "link[@linkId=2]/asduAdr/@length").c_str(), ctx);
    ASSERT_TRUE(attr && attr->nodesetval && attr->nodesetval->nodeNr == 1);
    xmlChar* length = xmlNodeGetContent(attr->nodesetval->nodeTab[0]);
    EXPECT_STREQ(reinterpret_cast<const char*>(length), "2");
    xmlFree(length);
    // The node set points into the document, so the result and the context are released before the
    // document itself.
    xmlXPathFreeObject(attr);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);

    // Device 1 differs only where its data differ.
    const std::string d1 = file("d1.xml");
    // Walks both files in step, line by line, and collects the lines of device 1 that are not
    // equal to their counterparts. This relies on both files having the same lines in the same
    // places.
    std::vector<std::string> differing;
    std::size_t a = 0, b = 0;
    while (a < d0.size() && b < d1.size()) {
        const std::size_t ea = d0.find('\n', a), eb = d1.find('\n', b);
        // The cut is made at LF, so each line keeps its CR; that is why the expected lines below
        // end in \r.
        const std::string la = d0.substr(a, ea - a), lb = d1.substr(b, eb - b);
        if (la != lb) differing.push_back(lb);
        a = ea + 1;
        b = eb + 1;
    }
    // SetUp changed three values of device 1, but two lines differ: devicePresent "0" leaves no
    // trace in the file. The backslash in the label is written as it is stored.
    EXPECT_EQ(differing, (std::vector<std::string>{
                             "    <deviceTyp>273</deviceTyp>\r",
                             "        <labelname labelnameId=\"1\">Pump\\Failure</labelname>\r"}));
}

}  // namespace
