// The per-device list members: one element table each, walked by
// populateElementList. The XML element names are the file format's own.
#include <iostream>

#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"
#include "import/step_timer.h"

using namespace populate;

namespace {

const std::string kAnnunciator = "/Config/AnnunciatorConfig/";

// The two texts are joined with a backslash: "Pump" and "fault" give "Pump\fault", and an empty
// second text gives "Pump" alone. Their defaults are looked up under "labelname1" and
// "labelname2", not under "label".
const Field kReportLabel =
    joinedLabel("label", "labelname[@labelnameId=\"1\"]/", "labelname[@labelnameId=\"2\"]/");
// The order of the paths fixes the bits. With activations 1 and 3 at "1" and 2 at "0" the mask is
// 1 + 4 = 5.
const Field kCollectiveReportGroupMask =
    flagMask("collectiveReportGroupMask", {"sequenceActivation[@sequenceActivationId=\"1\"]/",
                                           "sequenceActivation[@sequenceActivationId=\"2\"]/",
                                           "sequenceActivation[@sequenceActivationId=\"3\"]/"});

// Holds what the full and the short list share, so both write the same node from the same report
// elements and log under the same member name.
ElementList reportingChannels(std::string populatingLine, bool gated, std::vector<Field> fields) {
    return {"populateDeviceReportingChannels", std::move(populatingLine),
            "/devices/reportingChannels", "reportingChannels",
            kAnnunciator + "reportCollection/report", "reportId", IdForm::Quoted, gated,
            std::move(fields)};
}

const ElementList& reportingChannelList() {
    // Built on the first call and then kept, like the other lists here. Fields are written in
    // table order. Texts are copied unchanged, so normallyClosed receives whatever
    // reporting-principle holds, with no inversion.
    static const ElementList list = reportingChannels("Populating report channels", true, {
        textAt("reportActive", "report-active/"),
        textAt("source", "inout/"),
        kReportLabel,
        text("labelFormat"),
        textAt("reportingType", "reporting-type/"),
        textAt("normallyClosed", "reporting-principle/"),
        textAt("debounceTime", "debounce/time/"),
        textAt("delayTime", "delay/time/"),
        textAt("delayOnEdge", "delay/edge/"),
        textAt("deflutterCount", "deflutter/count/"),
        textAt("deflutterTime", "deflutter/time/"),
        kCollectiveReportGroupMask,
        text("hornActivation"),
        text("repTypeStore"),
    });
    return list;
}

// The upload import's short form: no gate, report and horn always on.
const ElementList& reportingChannelShortList() {
    // Keys of the full list that are missing here, such as labelFormat, debounceTime and
    // repTypeStore, are not written at all, not even with their defaults.
    static const ElementList list =
        reportingChannels("Populating report channels - short version", false, {
            constant("reportActive", "1"),
            textAt("source", "inout/"),
            kReportLabel,
            textAt("reportingType", "reporting-type/"),
            textAt("normallyClosed", "reporting-principle/"),
            kCollectiveReportGroupMask,
            constant("hornActivation", "1"),
        });
    return list;
}

// The function flags that buttons and function inputs share.
std::vector<Field> functionFlags() {
    // Each call returns a new vector, which lets the callers move fields out of it or append to
    // it. The two masks cover indexes 1 to 3: acknowledge 2 and 3 at "1" give 2 + 4 = 6.
    return {
        flagMask("acknowledgeMask", indexedFunctions("acknowledge", 3)),
        flagMask("resetMask", indexedFunctions("reset", 3)),
        textAt("functionTest", function("functionTest")),
        textAt("lampTest", function("lampTest")),
        textAt("acknowledgeHorn", function("horn")),
        textAt("acknowledgeHorn1", function("horn1")),
        textAt("mute", function("mute")),
        textAt("unmanned", function("unmanned")),
        textAt("acknowledgeUnassigned", function("acknowledgeUnassigned")),
        textAt("resetUnassigned", function("resetUnassigned")),
    };
}

const ElementList& buttonList() {
    // The lambda is there because the fields come from two sources; the static is still built just
    // once. The label is a single text here, not the joined pair of the reports.
    static const ElementList list = [] {
        std::vector<Field> fields = {textAt("label", "labelname/"), text("labelFormat")};
        // The temporary vector lives until the loop ends, so its elements can be moved from.
        for (Field& f : functionFlags()) fields.push_back(std::move(f));
        return ElementList{"populateButtons", "Populating buttons", "/devices/buttons", "buttons",
                           kAnnunciator + "buttonCollection/button", "buttonId", IdForm::Quoted,
                           true, std::move(fields)};
    }();
    return list;
}

// Ids 1 and 2 name functionInput elements, ids 3 and above functionInputExt: entry 2 of a device
// reads functionInputExt[@functionInputId="3"]. The delay is added after the shared flags, so it
// is written last.
const ElementList& functionInputList() {
    static const ElementList list = [] {
        std::vector<Field> fields = functionFlags();
        fields.push_back(textAt("delayTime", "delay/"));
        return ElementList{"populateFunctionInputs", "Populating function inputs",
                           "/devices/functionInputs", "functionInputs",
                           kAnnunciator + "functionInputCollection/functionInput",
                           "functionInputId", IdForm::QuotedExtFrom3, true, std::move(fields)};
    }();
    return list;
}

// The file can add bits to the two seeded masks but can't clear one that the database default
// sets. collectiveReportMask is different: it is built from the elements alone, and the default
// only stands in for the first.
const ElementList& functionRelayList() {
    static const ElementList list = [] {
        // Inputs 1 and 2 come first, then the extended ones with indexes 3 and 4, so each lands on
        // bit index - 1. With a seed of 1 and only extended input 3 on, the mask is 1 | 4 = 5.
        // Another order would move the bits.
        std::vector<std::string> functionInputs = indexedFunctions("functionInput", 2);
        for (const std::string& p : indexedFunctions("functionInputExt", 2, 3))
            functionInputs.push_back(p);
        // The empty second text suppresses the populating line. The numeric id form also matches
        // an id written "07", which the quoted form would miss.
        return ElementList{"populateFunctionRelays", "", "/devices/functionRelays",
                           "functionRelays", kAnnunciator + "relaisCollection/relais", "relaisId",
                           IdForm::Number, true, {
            textAt("inverted", "inverted/"),
            textAt("horn", function("horn")),
            textAt("horn1", function("horn1")),
            flagMask("collectiveReportMask", indexedFunctions("collectiveReport", 3)),
            textAt("alive", function("alive")),
            seededMask("functionInputMask", functionInputs),
            textAt("protocolControlled", function("IEC61850")),
            seededMask("buttonControlledMask", indexedFunctions("button", 6)),
            textAt("buttonMode", "buttMode/"),
            textAt("wipeTime", "wipedelay/"),
        }};
    }();
    return list;
}

// Shares the element name relais and the attribute relaisId with the function relays; only the
// collection in the path tells them apart. Child names follow the file, so "invert" here is not
// the "inverted" of that list, and "paralell" must keep its spelling.
const ElementList& relayCardList() {
    static const ElementList list = {
        "populateRelayCards", "Populating relay cards", "/devices/relayCards", "relayCards",
        kAnnunciator + "relaisCardCollection/relais", "relaisId", IdForm::Quoted, true, {
            textAt("inverted", "invert/"),
            textAt("input", "input/"),
            textAt("outputParallel", "paralell/"),
            textAt("protocolControlled", function("IEC61850")),
            textAt("active", "active/"),
            textAt("wipeTime", "wipedelay/"),
        }};
    return list;
}

// Key and element name are one string in this table. Renaming a database key therefore changes the
// XPath too, and the read would miss the element and take the default.
const ElementList& analogInputList() {
    static const ElementList list = {
        "populateAnalogInputs", "Populating analog inputs", "/devices/analogInputs",
        "analogInputs", kAnnunciator + "analogCardCollection/analogInput", "analogInputId",
        IdForm::Quoted, true,
        textsNamedAsKeys({"signalName", "inputMode", "inputRange", "inputMapping",
                          "evaluationMode", "upperLimit", "lowerLimit", "hysteresis",
                          "inputFilter", "initActivation", "userOffset", "userGain",
                          "sensorValueDisplayEnable", "sensorUnit", "sensorValueAtLowLimit",
                          "sensorValueAtHighLimit", "transmitTriggerDelta"})};
    return list;
}

const ElementList& ledColorList() {
    static const ElementList list = {
        "populateLedColors", "Populating led colors", "/devices/ledColors", "ledColors",
        kAnnunciator + "ledColorVal/led", "ledId", IdForm::Quoted, true,
        textsNamedAsKeys({"ledOperOff", "ledOperOn", "ledFaultOff", "ledFaultOn",
                          "ledFauBliOff", "ledFauBliOn", "ledDoubOff", "ledDoubOn",
                          "ledDoubIpOff", "ledDoubIpOn", "ledDoubFpOff", "ledDoubFpOn",
                          "ledInvalid"})};
    return list;
}

const ElementList& buttonColorList() {
    static const ElementList list = {
        "populateButtonColors", "Populating button colors", "/devices/buttonColors",
        "buttonColors", kAnnunciator + "buttonColorVal/butCol", "butColId", IdForm::Quoted, true,
        textsNamedAsKeys({"butOperOff", "butOperOn", "butFaultOff", "butFaultOn",
                          "butFauBliOff", "butFauBliOn"})};
    return list;
}

}  // namespace

// The device number only picks the target indexes. The XPath is the same for each device, so the
// reader must already hold the configuration of this one.
void populateDeviceReportingChannels(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, reportingChannelList());
}
void populateDeviceReportingChannelsShort(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, reportingChannelShortList());
}
void populateFunctionRelays(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, functionRelayList());
}
void populateButtons(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, buttonList());
}
void populateFunctionInputs(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, functionInputList());
}
void populateRelayCards(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, relayCardList());
}
void populateAnalogInputs(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, analogInputList());
}
void populateLedColors(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, ledColorList());
}
void populateButtonColors(ImportDatabase& db, ConfigReader& reader, int device) {
    populateElementList(db, reader, device, buttonColorList());
}

// Leaves the pattern: its line comes before the "Start: " line, it reads no
// default map, and a missing ledConf takes the default of the same position
// of device 0's range (getTextByPath).
void populateWindowConfiguration(ImportDatabase& db, ConfigReader& reader, int device) {
    const std::string node = "/devices/windowConfigurations";
    if (!db.hasWriteAccess(node)) return;
    std::cout << "Populating window configuration\n";
    StepTimer timer("populateWindowConfiguration");
    const long long m = structsPerDevice(db, "windowConfigurations");
    for (long long o = 0; o < m; ++o) {
        // Ids in the file start at 1, positions at 0. The final false asks for the quoted id form,
        // in which the id text must match exactly.
        const ConfigReader::Scope ledConf = reader.selectElementById(
            kAnnunciator + "ledTrapConf/ledConf", "ledConfId", static_cast<int>(o + 1), false);
        // The empty path reads the text of ledConf itself, not of a child. The default index is o
        // without the device offset: with m = 4, position 2 of device 1 is written to index 6 but
        // takes its default from index 2.
        const std::string value = reader.getTextByPath(ledConf, "", target(node, o, "assignedChannel"));
        db.setValueByPath(target(node, device * m + o, "assignedChannel"), value, kStatePending);
    }
    timer.finish();
}
