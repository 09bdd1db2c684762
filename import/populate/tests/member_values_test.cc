// The values single members write from small files: masks and their
// defaults, the joined label, duplicates, missing elements with and without
// defaults, ids, CDATA. Installed counts unless a case says otherwise.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "import/populate/tests/populate_fixture.h"
#include "import/populate_members.h"

namespace {

using Member = std::function<void(ImportDatabase&, ConfigReader&)>;

// Wraps the inner XML in the parent element that most collections of these cases sit in. The text
// goes in as it is, so the caller has to pass well-formed XML.
std::string annunciator(const std::string& inner) {
    return "<Config><AnnunciatorConfig>" + inner + "</AnnunciatorConfig></Config>";
}
// The index counts from 1, so index n stands for bit n-1 of a mask. The enabled text is a string
// and not a bool, so that cases can pass texts such as "true" or "01", which must not set a bit.
std::string function(const std::string& type, int index, const std::string& enabled) {
    return "<function type=\"" + type + "\" index=\"" + std::to_string(index) + "\"><enabled>" +
           enabled + "</enabled></function>";
}
// Button 1 lands at list index 0 when the member runs for device 0, which is where the button
// cases look.
std::string button(const std::string& inner) {
    return annunciator("<buttonCollection><button buttonId=\"1\">" + inner + "</button></buttonCollection>");
}
// The id is a parameter for the sake of the case that writes it as "01" and still expects relay 1
// to match.
std::string relay(const std::string& inner, const std::string& id = "1") {
    return annunciator("<relaisCollection><relais relaisId=\"" + id + "\">" + inner +
                       "</relais></relaisCollection>");
}
// Report 1 is the first channel of whichever device the member runs for: list index 0 for device
// 0, 48 for device 1.
std::string report(const std::string& inner) {
    return annunciator("<reportCollection><report reportId=\"1\">" + inner + "</report></reportCollection>");
}
// SQL for the rig's default-value database. There is no condition on the list index, so the value
// changes at each index that stores the key. A mistyped node or key matches no row and changes
// nothing, without an error. The value is put between single quotes unescaped and must not contain
// one.
std::string setDefault(const std::string& node, const std::string& key, const std::string& value) {
    return "UPDATE dataItems SET value = '" + value + "' WHERE key = '" + key +
           "' AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '" + node + "');";
}
// Removes the key at all list indexes of the node, so that neither the entry itself nor list index
// 0 can supply a default. The other keys of the node stay.
std::string dropDefault(const std::string& node, const std::string& key) {
    return "DELETE FROM dataItems WHERE key = '" + key +
           "' AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '" + node + "');";
}
// For a key that the defaults do not hold yet, which an UPDATE could not supply. The row goes to
// list index 0 as a committed one (transactionLock 0). An unknown node path selects no row and so
// inserts nothing.
std::string addDefault(const std::string& node, const std::string& key, const std::string& value) {
    return "INSERT INTO dataItems (nodeId, listIndex, key, value, type, transactionLock) SELECT nodeId, 0, '" +
           key + "', '" + value + "', 'string', 0 FROM nodes WHERE nodePath = '" + node + "';";
}

// Binds the device number, so that members with and without one fit the same table. The function
// pointer and the number are captured by value, because the result outlives this call.
Member onDevice(void (*member)(ImportDatabase&, ConfigReader&, int), int device) {
    return [member, device](ImportDatabase& db, ConfigReader& r) { member(db, r, device); };
}

// One member run on one small file, with a single row compared afterwards. Other rows the member
// writes are not looked at, so a case says nothing about them.
struct ValueCase {
    const char* what;
    std::string xml;
    Member member;
    // Node path, list index and key. The list index counts across devices: with 4 function inputs
    // per device, the third input of device 1 is 1 * 4 + 2 = 6.
    RowKey row;
    std::string want;
    // Last and with an initialiser, so that cases which need no changed defaults can leave it out.
    std::string defaultsSql = "";
};

const std::string kButtons = "/devices/buttons", kRelays = "/devices/functionRelays",
                  kReports = "/devices/reportingChannels";

// The XML holds just the elements a case is about; whatever else the member reads is missing and
// takes its default. Where two cases share a file or differ in one element, they are meant as a
// pair: serial interface 5 alone must fill index 1 and leave index 0 on its defaults, and the
// third function input counts as functionInputExt but not as functionInput.
std::vector<ValueCase> valueCases() {
    // Bound to device 0, where the element with id 1 is list index 0.
    const Member buttons = onDevice(populateButtons, 0), relays = onDevice(populateFunctionRelays, 0),
                 reports = onDevice(populateDeviceReportingChannels, 0);
    // Holds the first label name only; the cases append the second. The joined label has one
    // backslash between the names, written as two in the literals, and none when the second name
    // is empty.
    const std::string ackPumpFailure = "<labelname labelnameId=\"1\">Pump</labelname>";
    // Mask values are sums of bits: collective reports 2 and 3 give 2 + 4 = 6, buttons 1 and 6
    // give 1 + 32 = 33. The two kinds of mask treat a default differently. For a flag mask a
    // default of 7 is just a text other than "1", so the result is 0; for a seeded mask the
    // default 4 is a number and stays 4, and " 1x" is read as 1. For the slave type, 33041 - 32768
    // = 273.
    return {
        // flag masks: only the text "1" sets a bit; element 1 defaults to the key's default
        {"acknowledge 1 and 2 on, 3 off",
         button(function("acknowledge", 1, "1") + function("acknowledge", 2, "1") +
                function("acknowledge", 3, "0")),
         buttons, {kButtons, 0, "acknowledgeMask"}, "3"},
        {"true and 01 are not set", button(function("acknowledge", 1, "true") +
                                           function("acknowledge", 2, "01") + function("acknowledge", 3, "1")),
         buttons, {kButtons, 0, "acknowledgeMask"}, "4"},
        {"no reset elements, default 1", button(""), buttons, {kButtons, 0, "resetMask"}, "1",
         setDefault(kButtons, "resetMask", "1")},
        {"no reset elements, default 7 is not \"1\"", button(""), buttons, {kButtons, 0, "resetMask"},
         "0", setDefault(kButtons, "resetMask", "7")},
        {"collective reports 2 and 3", relay(function("collectiveReport", 2, "1") +
                                             function("collectiveReport", 3, "1")),
         relays, {kRelays, 0, "collectiveReportMask"}, "6"},
        {"sequence activations 1 and 3",
         report("<sequenceActivation sequenceActivationId=\"1\">1</sequenceActivation>"
                "<sequenceActivation sequenceActivationId=\"2\">0</sequenceActivation>"
                "<sequenceActivation sequenceActivationId=\"3\">1</sequenceActivation>"),
         reports, {kReports, 0, "collectiveReportGroupMask"}, "5"},
        {"no sequence activation, default 3", report(""), reports,
         {kReports, 0, "collectiveReportGroupMask"}, "0", setDefault(kReports, "collectiveReportGroupMask", "3")},
        // seeded masks: the default is a number whose bits stay
        {"buttons 1 and 6", relay(function("button", 1, "1") + function("button", 6, "1")), relays,
         {kRelays, 0, "buttonControlledMask"}, "33"},
        {"seed 4, no button functions", relay(""), relays, {kRelays, 0, "buttonControlledMask"}, "4",
         setDefault(kRelays, "buttonControlledMask", "4")},
        {"seed bit 0 stays when the file says 0", relay(function("button", 1, "0")), relays,
         {kRelays, 0, "buttonControlledMask"}, "1", setDefault(kRelays, "buttonControlledMask", " 1x")},
        {"function input Ext index 4", relay(function("functionInputExt", 4, "1") +
                                             function("functionInput", 4, "1")),
         relays, {kRelays, 0, "functionInputMask"}, "8"},
        // the joined label
        {"two label names", report(ackPumpFailure + "<labelname labelnameId=\"2\">Failure</labelname>"),
         reports, {kReports, 0, "label"}, "Pump\\Failure"},
        {"second name empty", report(ackPumpFailure + "<labelname labelnameId=\"2\"/>"), reports,
         {kReports, 0, "label"}, "Pump"},
        {"first name missing, no default", report("<labelname labelnameId=\"2\">Failure</labelname>"),
         reports, {kReports, 0, "label"}, "\\Failure"},
        {"first name missing, its default", report("<labelname labelnameId=\"2\">Failure</labelname>"),
         reports, {kReports, 0, "label"}, "Spare\\Failure", addDefault(kReports, "labelname1", "Spare")},
        // missing elements, defaults, untrimmed text
        {"missing element takes the map default", annunciator(""), onDevice(populateAnalogInputs, 0),
         {"/devices/analogInputs", 7, "upperLimit"}, "100"},
        {"key without default is written empty", annunciator(""), onDevice(populateAnalogInputs, 1),
         {"/devices/analogInputs", 8, "sensorUnit"}, "", dropDefault("/devices/analogInputs", "sensorUnit")},
        {"text is not trimmed",
         annunciator("<analogCardCollection><analogInput analogInputId=\"1\"><sensorUnit> bar</sensorUnit>"
                     "</analogInput></analogCardCollection>"),
         onDevice(populateAnalogInputs, 2), {"/devices/analogInputs", 16, "sensorUnit"}, " bar"},
        {"empty element is missing", "<Config><TimeConfiguration><timeZone/></TimeConfiguration></Config>",
         populateTime, {"/system/time", 0, "timeZone"}, "0"},
        {"missing ledConf takes the default of its position",
         annunciator(""), onDevice(populateWindowConfiguration, 2),
         {"/devices/windowConfigurations", 65, "assignedChannel"}, "5"},
        {"missing formula takes formula 0's default", annunciator(""), populateLogicFormulas,
         {"/system/logicFormulas", 31, "formula"}, "A&B", setDefault("/system/logicFormulas", "formula", "A&B")},
        {"serial interface 5 alone: interface 3 keeps the defaults",
         "<Config><DeviceConfiguration><SerialInterface SerialInterfaceId=\"5\"><baud>9600</baud>"
         "</SerialInterface></DeviceConfiguration></Config>",
         populateSerialInterfaces, {"/communication/serial", 0, "baudrate"}, "19200"},
        {"serial interface 5 alone: interface 5 from it",
         "<Config><DeviceConfiguration><SerialInterface SerialInterfaceId=\"5\"><baud>9600</baud>"
         "</SerialInterface></DeviceConfiguration></Config>",
         populateSerialInterfaces, {"/communication/serial", 1, "baudrate"}, "9600"},
        {"no DeviceConfiguration: the interface still gets its name", "<Config/>",
         [](ImportDatabase& db, ConfigReader& r) { populateEthernetInterface(db, r, 1, "ETH1"); },
         {"/communication/ethernetInterfaces", 1, "id"}, "ETH1"},
        // duplicates and ids
        {"two buttons of one id: the first",
         annunciator("<buttonCollection><button buttonId=\"1\"><labelname>first</labelname></button>"
                     "<button buttonId=\"1\"><labelname>second</labelname></button></buttonCollection>"),
         buttons, {kButtons, 0, "label"}, "first"},
        {"relay id 01 matches relay 1", relay("<buttMode>2</buttMode>", "01"), relays,
         {kRelays, 0, "buttonMode"}, "2"},
        {"relay card id 01 does not match card 1",
         annunciator("<relaisCardCollection><relais relaisId=\"01\"><input>9</input></relais>"
                     "</relaisCardCollection>"),
         onDevice(populateRelayCards, 0), {"/devices/relayCards", 0, "input"}, "0"},
        {"third function input as functionInput is not read",
         annunciator("<functionInputCollection><functionInput functionInputId=\"3\"><delay>5</delay>"
                     "</functionInput></functionInputCollection>"),
         onDevice(populateFunctionInputs, 0), {"/devices/functionInputs", 2, "delayTime"}, "0"},
        {"third function input as functionInputExt",
         annunciator("<functionInputCollection><functionInputExt functionInputId=\"3\"><delay>5</delay>"
                     "</functionInputExt></functionInputCollection>"),
         onDevice(populateFunctionInputs, 1), {"/devices/functionInputs", 6, "delayTime"}, "5"},
        {"two links of one id: the first",
         "<Config><protocols><protocol type=\"IEC101-104\"><link linkId=\"2\"><port>1</port></link>"
         "<link linkId=\"2\"><port>2</port></link></protocol></protocols></Config>",
         populateIEC60870ServerLinks, {"/protocols/IEC60870_serverLinks", 1, "port"}, "1"},
        {"horn without id is horn 1",
         annunciator("<alarmSequenceCollection><horn hornId=\"2\"><horn-intern>b</horn-intern></horn>"
                     "<horn><horn-intern>a</horn-intern></horn></alarmSequenceCollection>"),
         populateHornControl, {"/system/hornControl", 0, "hornInternal"}, "a"},
        // CDATA is no text for the reads with a default text
        {"CDATA value of a list element",
         annunciator("<analogCardCollection><analogInput analogInputId=\"1\"><signalName><![CDATA[P1]]>"
                     "</signalName></analogInput></analogCardCollection>"),
         onDevice(populateAnalogInputs, 0), {"/devices/analogInputs", 0, "signalName"}, ""},
        // the watched channel is a list index of the reporting channels
        {"watchdog device 1 channel 5",
         annunciator("<communicationWatchdogConf><watchdogDevice>1</watchdogDevice>"
                     "<watchdogChannel>5</watchdogChannel></communicationWatchdogConf>"),
         populateCommunicationServices, {"/communication/watchdog", 0, "channel"}, "53"},
        {"watchdog channel beyond 32 bits does not wrap",
         annunciator("<communicationWatchdogConf><watchdogDevice>2147483647</watchdogDevice>"
                     "<watchdogChannel>2147483647</watchdogChannel></communicationWatchdogConf>"),
         populateCommunicationServices, {"/communication/watchdog", 0, "channel"}, "105226698703"},
        {"watchdog without device",
         annunciator("<communicationWatchdogConf><watchdogChannel> 7x</watchdogChannel>"
                     "</communicationWatchdogConf>"),
         populateCommunicationServices, {"/communication/watchdog", 0, "channel"}, "7"},
        // device identity
        {"slave type loses the master bit", annunciator("<deviceTyp>33041</deviceTyp>"),
         onDevice(populateConfig, 1), {"/devices/deviceConfigurations", 1, "deviceType"}, "273"},
        {"master keeps its type text", annunciator("<deviceTyp> 33041</deviceTyp>"),
         onDevice(populateConfig, 0), {"/devices/deviceConfigurations", 0, "deviceType"}, " 33041"},
        {"model name of a master", annunciator("<deviceType>VX16+08</deviceType>"),
         onDevice(populateConfigShort, 0), {"/devices/deviceConfigurations", 0, "deviceType"}, "33058"},
        {"extended type of a NUV06", annunciator("<deviceType>NUV06+06</deviceType>"),
         onDevice(populateConfigShort, 1), {"/devices/deviceConfigurations", 1, "extendedDeviceType"}, "8192"},
        {"option element of a key", annunciator("<deviceOptions><deviceOptionKeyLock>1</deviceOptionKeyLock>"
                                                "<deviceOptionkeyLock>2</deviceOptionkeyLock></deviceOptions>"),
         onDevice(populateDeviceOptions, 3), {"/devices/deviceOptions", 3, "keyLock"}, "1"},
    };
}

// Runs each case of the table on a rig of its own, so that neither changed defaults nor pending
// rows reach the next case.
TEST(MemberValues, Table) {
    for (const ValueCase& c : valueCases()) {
        // Names the case in a failure message; the line number would be the same for all of them.
        SCOPED_TRACE(c.what);
        PopulateRig rig(c.defaultsSql);
        rig.writeXml(c.xml);
        rig.run(c.member);
        const Rows rows = rig.pending();
        // An ASSERT, since at() below would throw for an absent row. It ends the whole test, so
        // the cases after it do not run, whereas a wrong value lets the loop go on.
        ASSERT_TRUE(rows.count(c.row)) << "row not written";
        EXPECT_EQ(rows.at(c.row), c.want);
    }
}

// Like ValueCase, but the member has to throw and the text of the exception is what is compared.
struct FailureCase {
    const char* what;
    std::string xml;
    Member member;
    // The complete message, not a part of it: for the unknown model name even the trailing space
    // counts, as it belongs to the text that was not recognised.
    std::string message;
    std::string defaultsSql = "";
};

// Covers the inputs for which no value can be written. Seeds must be numbers of at most 32 bits:
// the empty text has no digits and 4294967296 is one more than the largest such number. Reads by
// path and attributes need a committed default when the file has no value, and fail without one; a
// list element in the same position is written empty, as the value table shows for sensorUnit.
// CDATA differs in the same way: an error for a read by path, an empty text for a list element.
TEST(MemberValues, Failures) {
    const std::vector<FailureCase> cases = {
        {"seed without a number", relay(""), onDevice(populateFunctionRelays, 0), "invalid stoul argument",
         setDefault(kRelays, "functionInputMask", "")},
        {"seed beyond 32 bits", relay(""), onDevice(populateFunctionRelays, 0),
         "stoul argument out of range", setDefault(kRelays, "buttonControlledMask", "4294967296")},
        {"CDATA where the default is a path",
         "<Config><TimeConfiguration><timeZone><![CDATA[UTC]]></timeZone></TimeConfiguration></Config>",
         populateTime, "unknown node in getTextByPath"},
        {"missing element without a committed default", "<Config/>", populateTime, "data not found",
         dropDefault("/system/time", "timeZone")},
        {"missing attribute without a committed default", "<Config/>", populateIEC60870ServerLinks,
         "data not found", dropDefault("/protocols/IEC60870_serverLinks", "linkAddressLength")},
        {"watchdog channel without a number",
         annunciator("<communicationWatchdogConf><watchdogChannel>x</watchdogChannel>"
                     "</communicationWatchdogConf>"),
         populateCommunicationServices, "invalid stoi argument"},
        {"unknown model name", annunciator("<deviceType>VX16+08 </deviceType>"),
         onDevice(populateConfigShort, 0), "Error: unknown device type could not be converted: VX16+08 "},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        PopulateRig rig(c.defaultsSql);
        rig.writeXml(c.xml);
        // The member runs inside the lambda, while the rig is set up outside it, so an error in
        // the setup is not taken for the expected failure.
        EXPECT_EQ(failureOf([&] { rig.run(c.member); }), c.message);
    }
}

// An exception does not take back what the member has already set. The test pins both this and the
// order of writing: the keys below come before functionInputMask, whose default "none" cannot be
// converted, and buttonControlledMask is not reached.
TEST(MemberValues, FailedSeedLeavesTheRelaysEarlierKeysPending) {
    PopulateRig rig(setDefault(kRelays, "functionInputMask", "none"));
    rig.writeXml(relay(""));
    EXPECT_EQ(failureOf([&] { rig.run(onDevice(populateFunctionRelays, 0)); }), "invalid stoul argument");
    // Only the key of each row is kept, so the comparison is about which keys were written and not
    // about their values or list indexes.
    std::set<std::string> keys;
    for (const auto& [row, value] : rig.pending()) keys.insert(std::get<2>(row));
    EXPECT_EQ(keys, (std::set<std::string>{"inverted", "horn", "horn1", "collectiveReportMask", "alive"}));
}

// Unlike a mask seed, a device type that is no number does not stop the import: the member prints
// a message and stores the text unchanged.
TEST(MemberValues, UnconvertibleSlaveTypeIsKeptWithAMessage) {
    PopulateRig rig;
    rig.writeXml(annunciator("<deviceTyp>abc</deviceTyp>"));
    const std::string out = rig.run(onDevice(populateConfig, 2));
    // Searched for within the output, so other lines the member prints do not matter.
    EXPECT_NE(out.find("populateConfig: Converting deviceType failed!\n"), std::string::npos);
    EXPECT_EQ(rig.pending().at({"/devices/deviceConfigurations", 2, "deviceType"}), "abc");
}

// An empty configName counts as missing, and the name is then made up from the path of the file
// and the current time. Only device 0 writes it.
TEST(MemberValues, ConfigurationWithoutNameGetsTheFileAndTheMoment) {
    PopulateRig rig;
    rig.writeXml("<Config><configName/></Config>");
    rig.run(onDevice(populateConfig, 0));
    const std::string name = rig.pending().at({"/configData", 0, "configName"});
    // The time differs on each run, so only its shape is checked. The path becomes part of the
    // pattern unescaped: a dot in it matches any character, and a path with other special
    // characters would change the pattern.
    EXPECT_TRUE(std::regex_match(name, std::regex("imported from " + rig.xmlPath() +
                                                  " on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << name;
    // Devices 1 to 3 leave the configuration data alone.
    PopulateRig other;
    // A rig of its own, because the first one already has a pending configName. This file does
    // carry a name, so a missing row can only come from the device number.
    other.writeXml("<Config><configName>x</configName></Config>");
    other.run(onDevice(populateConfig, 3));
    EXPECT_EQ(other.pending().count({"/configData", 0, "configName"}), 0u);
}

// Each list has its own skip id: "0" for server objects, "1000000" for client objects. Both ids
// occur in both lists, to show that the skip value of one is an ordinary id in the other. The
// object without an id takes the default id and is skipped as well.
TEST(MemberValues, ObjectsWithTheSkipIdTakeNoListIndex) {
    PopulateRig rig;
    rig.writeXml(
        "<Config><protocols><protocol type=\"IEC101-104\">"
        "<iecObjekt id=\"5\"><ioa>a</ioa></iecObjekt><iecObjekt id=\"0\"><ioa>b</ioa></iecObjekt>"
        "<iecObjekt><ioa>no id</ioa></iecObjekt><iecObjekt id=\"7\"><ioa>c</ioa></iecObjekt>"
        "<iecObjekt id=\"1000000\"><ioa>d</ioa></iecObjekt>"
        "<clientIecObjekt id=\"0\"><ioa>e</ioa></clientIecObjekt>"
        "<clientIecObjekt id=\"1000000\"><ioa>f</ioa></clientIecObjekt>"
        "</protocol></protocols></Config>");
    // Both members run on the same rig in one go, so the output and the pending rows below hold
    // the two lists together.
    const std::string out = rig.run([](ImportDatabase& db, ConfigReader& r) {
        populateIEC60870ServerObjects(db, r);
        populateIEC60870ClientObjects(db, r);
    });
    // The count printed is that of the elements in the file, skipped ones included: 5 and 2,
    // although only 3 and 1 objects are written.
    EXPECT_EQ(out, "   Populating IEC80670 - server objects\n      Objects: 5\n"
                   "   Populating IEC80670 - client objects\n      Objects: 2\n");
    // The ioa text serves as a mark for each object. Pending rows are ordered by node, list index
    // and key, so the values are collected in the order of their list indexes.
    std::vector<std::string> server, client;
    for (const auto& [row, value] : rig.pending()) {
        if (std::get<2>(row) != "ioa") continue;
        (std::get<0>(row) == "/protocols/IEC60870_serverObjects" ? server : client).push_back(value);
    }
    // The objects b and "no id" are left out and the later ones move up, so c follows a directly
    // although two skipped elements lie between them in the file.
    EXPECT_EQ(server, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(client, (std::vector<std::string>{"e"}));
}

// The short variant ignores the file for two keys: it writes "1" for reportActive and
// hornActivation even though the file says 0 for both. The inout element is still read and ends up
// under the key source.
TEST(MemberValues, ShortReportsSwitchReportAndHornOnAndWriteSevenKeys) {
    PopulateRig rig;
    rig.writeXml(report("<report-active>0</report-active><hornActivation>0</hornActivation>"
                        "<inout>7</inout><labelFormat>2</labelFormat>"));
    // Device 1, so that the list index is tested too: with 48 channels per device its report 1 is
    // at 1 * 48 + 0 = 48.
    rig.run(onDevice(populateDeviceReportingChannelsShort, 1));
    const Rows rows = rig.pending();
    EXPECT_EQ(rows.at({kReports, 48, "reportActive"}), "1");
    EXPECT_EQ(rows.at({kReports, 48, "hornActivation"}), "1");
    EXPECT_EQ(rows.at({kReports, 48, "source"}), "7");
    // labelFormat is in the file but not among the keys of the short variant, so no row may appear
    // for it.
    EXPECT_EQ(rows.count({kReports, 48, "labelFormat"}), 0u);
    // All 48 channels of the device are written, not just the one in the file, with seven keys
    // each: 336 rows. An additional key or a row for another device would change the total.
    EXPECT_EQ(rows.size(), 48u * 7u);
}

}  // namespace
