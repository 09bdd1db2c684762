// populate and populateFromSFTPXML: the members of import/populate_members.h
// in their fixed order, inside one transaction (their own, or the open command's).
#include <functional>
#include <iostream>
#include <vector>

#include "common/log_text.h"
#include "common/text_error.h"
#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate_members.h"
#include "import/step_timer.h"

namespace {

using Member = std::function<void(ImportDatabase&, ConfigReader&, int)>;

// Member taking the reader only (device 0's system members).
Member readerOnly(void (*member)(ImportDatabase&, ConfigReader&)) {
    // The pointer is captured by value and the device number dropped, so a member wrapped here
    // cannot tell devices apart; its entry in the step table has to be marked for device 0 only.
    return [member](ImportDatabase& db, ConfigReader& reader, int) { member(db, reader); };
}

struct Step {
    bool deviceZeroOnly;
    Member run;
};

// populate's order up to the device-0 tail (Modbus and the IEC section).
const std::vector<Step>& populateSteps() {
    // Built on the first call and reused afterwards. The position in the list is the execution
    // order: 22 entries, of which devices 1 to 3 run the 11 marked false.
    static const std::vector<Step> steps = {
        {false, populateConfig},
        {false, populateDeviceOptions},
        {true, [](ImportDatabase& db, ConfigReader& r, int) { populateEthernetInterface(db, r, 0, "ETH0"); }},
        {true, [](ImportDatabase& db, ConfigReader& r, int) { populateEthernetInterface(db, r, 1, "ETH1"); }},
        {true, readerOnly(populateCommunicationServices)},
        {true, readerOnly(populateTime)},
        {true, readerOnly(populateSerialInterfaces)},
        {true, readerOnly(populateDeviceErrors)},
        {true, readerOnly(populateLogicFormulas)},
        {true, readerOnly(populateAlarmSequence)},
        {true, readerOnly(populateHornControl)},
        {true, readerOnly(populateLabelConfiguration)},
        {false, populateDeviceReportingChannels},
        {false, populateFunctionRelays},
        {false, populateButtons},
        {false, populateFunctionInputs},
        {false, populateRelayCards},
        {false, populateAnalogInputs},
        {false, populateLedColors},
        {false, populateButtonColors},
        {false, populateWindowConfiguration},
        {true, readerOnly(populateModbus)},
    };
    return steps;
}

// All share the reader-only signature, so populate can loop over plain function pointers inside
// one timed section after the step table is done.
void (*const kIecMembers[])(ImportDatabase&, ConfigReader&) = {
    populateIEC60870ServerLinks,       populateIEC60870ClientLinksGeneral,
    populateIEC60870ClientLinksPerLink, populateIEC60870ServerObjects,
    populateIEC60870ClientObjects,
};

// Every read of the element tables starts at /Config: any other document
// would be imported as a device of nothing but defaults.
void requireConfigRoot(const ConfigReader& reader, const std::string& file) {
    const std::string root = reader.rootElementName();
    if (root != "Config")
        throw TextError("Error: root element <" + clientTextForLog(root) + "> is not Config in file: " + file);
}

// Device 2 gives /devices/deviceConfigurations[2].devicePresent.
std::string devicePresentPath(int device) {
    return "/devices/deviceConfigurations[" + std::to_string(device) + "].devicePresent";
}

}  // namespace

// Returns 0 on success; failures leave as exceptions. The index, the file and its root element are
// checked before beginImport, so a rejected input reaches no member.
int ImportDatabase::populate(int device) {
    requireDeviceIndex(device);
    StepTimer timer("populate");
    ConfigReader reader(&defaultValues());
    reader.loadFile(xmlFile());
    requireConfigRoot(reader, xmlFile());
    // Tested this early because the IEC members run last: a list too long would otherwise surface
    // after the other members had done their work.
    if (device == 0) requireIecObjectsInRange(*this, reader);
    beginImport();
    loadArraySizes();
    loadStructsPerDevice();

    for (const Step& step : populateSteps())
        if (!step.deviceZeroOnly || device == 0) step.run(*this, reader, device);
    if (device == 0) {
        std::cout << "Populating IEC80670\n";
        StepTimer section("populateIEC80670", false);
        std::cout << "Start: populateIEC80670 (superordinate)\n";
        for (auto member : kIecMembers) member(*this, reader);
        section.finish();
    }

    // Set after the members, so the device is marked present only once they have all returned;
    // without the right to write this node the mark is left out and the import still ends
    // normally.
    if (hasWriteAccess("/devices/deviceConfigurations"))
        setValueByPath(devicePresentPath(device), "1", kStatePending);
    endImport();
    timer.finish();
    return 0;
}

// The short upload import: the same index, file and root checks as populate, but at most three
// members and no IEC range check, since no IEC member runs here.
int ImportDatabase::populateFromSFTPXML(int device) {
    requireDeviceIndex(device);
    StepTimer timer("populateFromSFTPXML");
    ConfigReader reader(&defaultValues());
    reader.loadFile(xmlFile());
    requireConfigRoot(reader, xmlFile());
    beginImport();
    loadArraySizes();
    loadStructsPerDevice();

    populateConfigShort(*this, reader, device);
    if (device == 0) populateLogicFormulas(*this, reader);
    populateDeviceReportingChannelsShort(*this, reader, device);

    // Unlike populate, this tests no write right before marking the device present.
    setValueByPath(devicePresentPath(device), "1", kStatePending);
    endImport();
    timer.finish();
    return 0;
}
