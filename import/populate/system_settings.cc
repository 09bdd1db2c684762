// System nodes of device 0's file at fixed list indexes: time, serial
// interfaces, alarm sequence, horns, labels, logic formulas and Modbus. No
// "Start: " or timing lines; one line after the write-right test.
#include <iostream>

#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"

using namespace populate;

namespace {

const std::string kAlarmSequenceCollection = "/Config/AnnunciatorConfig/alarmSequenceCollection/";

// The write-right gate and the member's one line; false when skipped.
bool open(ImportDatabase& db, const std::string& nodePath, const char* line) {
    if (!db.hasWriteAccess(nodePath)) return false;
    std::cout << line << "\n";
    return true;
}

}  // namespace

void populateTime(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/time";
    if (!open(db, node, "Populating system time")) return;
    copyTextsByPath(db, reader, "/Config/TimeConfiguration/", node, 0, 0, {
        {"timeZone", "timeZone/"},
        {"timeSource", "timeSourceSelect/"},
    });
}

// Interface 0 has the id 3, interface 1 the id 5; both fall back on the
// defaults of interface 0.
void populateSerialInterfaces(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/communication/serial";
    if (!open(db, node, "Populating serial interface")) return;
    const std::vector<TextByPath> rows = {
        {"baudrate", "baud/"},
        {"parity", "parity/"},
        {"stopbits", "stoppbits/"},
        {"transceiver", "transceiver/"},
    };
    const char* ids[] = {"3", "5"};
    for (int index = 0; index < 2; ++index) {
        db.setValueByPath(target(node, index, "id"), ids[index], kStatePending);
        const std::string element = "/Config/DeviceConfiguration/SerialInterface[@SerialInterfaceId=\"" +
                                    std::string(ids[index]) + "\"]/";
        copyTextsByPath(db, reader, element, node, index, 0, rows);
    }
}

void populateAlarmSequence(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/alarmSequence";
    if (!open(db, node, "Populating system alarm sequence")) return;
    copyTextsByPath(db, reader, kAlarmSequenceCollection + "alarmSequence/", node, 0, 0, {
        {"frequencyIndication", "frequencyIndication/"},
        {"reportingSequence", "reportingSequence/"},
        {"collectiveReportMode", "collectiveReport/mode/"},
    });
}

// Horn 1 is the horn with hornId 1 or without a hornId, whichever comes
// first; the others are matched by number.
void populateHornControl(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/hornControl";
    if (!open(db, node, "Populating system horn control")) return;
    const long long n = arraySize(db, "hornControl");
    copyTextsByPath(db, reader, kAlarmSequenceCollection + "alarmSequence/", node, 0, 0,
                    {{"hornNotRetriggerable", "horn-control/"}});
    const std::vector<TextByPath> rows = {
        {"hornInternal", "/horn-intern/"},
        {"hornPriorityAcknowledgement", "/horn-prio-ack/"},
        {"hornAutomaticAckEnable", "/horn-acknowledge/"},
        {"hornAutomaticAckTime", "/horn-ack-delay/"},
        {"hornMuteAutomaticAckEnable", "/horn-mute/"},
        {"hornMuteAutomaticTime", "/horn-mute-delay/"},
        {"hornAssignmentMask", "/horn-assignment-mask/"},
    };
    for (long long f = 0; f < n; ++f) {
        const std::string horn = kAlarmSequenceCollection + "horn" +
                                 (f == 0 ? "[not(@hornId) or (@hornId=1)]"
                                         : "[@hornId=" + std::to_string(f + 1) + "]");
        copyTextsByPath(db, reader, horn, node, f, f, rows);
    }
}

void populateLabelConfiguration(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/labelConf";
    if (!open(db, node, "Populating system label configuration")) return;
    copyTextsByPath(db, reader, "/Config/DeviceConfiguration/labelConf/", node, 0, 0, {
        {"labelFormat", "labelFormat/"},
        {"labelAdditionalFontFamilies", "labelAdditionalFontFamilies/"},
    });
}

// Every formula of the node is written; one missing from the file takes the
// default formula of list index 0.
void populateLogicFormulas(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/logicFormulas";
    if (!open(db, node, "Populating system logic")) return;
    const long long n = arraySize(db, "logicFormulas");
    for (long long d = 0; d < n; ++d) {
        const std::string element = "/Config/AnnunciatorConfig/logicConf/logicObj[@logicObjId=\"" +
                                    std::to_string(d + 1) + "\"]/";
        copyTextsByPath(db, reader, element, node, d, 0, {{"formula", ""}});
    }
}

void populateModbus(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/protocols/modbus";
    if (!open(db, node, "Populating modbus")) return;
    copyFields(db, reader, reader.selectElements("/Config/protocols/protocol[@type=\"Modbus\"]/mLink[@linkId=1]/"),
               defaultMap(db, node), node, 0,
               textsNamedAsKeys({"mLinkTyp", "mSlaveIdAdr", "mIpAddress", "mPort", "mLinkErrTimeout"}));
}
