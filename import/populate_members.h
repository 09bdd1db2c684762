// The populate members: each copies one device's share of a first-generation
// configuration file (AnnunciatorConfigXml) into one node (a few into
// several) of the configuration database as pending rows.
//
// Contract shared by every member:
//   - `db` is the configuration database; its transaction is open (populate
//     and populateFromSFTPXML own it) and its size maps are loaded.
//     Defaults come from db.defaultValues(); the user group is db.userGroup().
//   - A member first tests db.hasWriteAccess(its node path); without the
//     right it returns at once, printing nothing and writing nothing (the
//     short forms of the upload import test no right).
//   - The list members print "Start: <member>\n", their "Populating ..."
//     line, and at their end the timing line of import/step_timer.h; most
//     of the others print their "Populating" line only (each file of
//     import/populate/ says what its members print).
//   - Every value goes through db.setValueByPath(target, value, "1").
//   - It catches nothing (populateConfig's device-type conversion excepted).
// `device` is 0..3 (populate has tested it).
//
// populate calls them in this order (import/populate_driver.cc):
//   populateConfig, populateDeviceOptions,
//   device 0: populateEthernetInterface (0, "ETH0"), (1, "ETH1"),
//             populateCommunicationServices, populateTime,
//             populateSerialInterfaces, populateDeviceErrors,
//             populateLogicFormulas, populateAlarmSequence,
//             populateHornControl, populateLabelConfiguration,
//   populateDeviceReportingChannels, populateFunctionRelays, populateButtons,
//   populateFunctionInputs, populateRelayCards, populateAnalogInputs,
//   populateLedColors, populateButtonColors, populateWindowConfiguration,
//   device 0: populateModbus, then the section "populateIEC80670":
//             populateIEC60870ServerLinks, populateIEC60870ClientLinksGeneral,
//             populateIEC60870ClientLinksPerLink,
//             populateIEC60870ServerObjects, populateIEC60870ClientObjects.
// populateFromSFTPXML calls populateConfigShort, device 0:
// populateLogicFormulas, then populateDeviceReportingChannelsShort.
//
// The definitions live in import/populate/*.cc.
#pragma once

#include <string>

class ConfigReader;
class ImportDatabase;

// Device identity and options.
void populateConfig(ImportDatabase& db, ConfigReader& reader, int device);
void populateConfigShort(ImportDatabase& db, ConfigReader& reader, int device);
void populateDeviceOptions(ImportDatabase& db, ConfigReader& reader, int device);

// Per-device lists.
void populateDeviceReportingChannels(ImportDatabase& db, ConfigReader& reader, int device);
void populateDeviceReportingChannelsShort(ImportDatabase& db, ConfigReader& reader, int device);
void populateFunctionRelays(ImportDatabase& db, ConfigReader& reader, int device);
void populateButtons(ImportDatabase& db, ConfigReader& reader, int device);
void populateFunctionInputs(ImportDatabase& db, ConfigReader& reader, int device);
void populateRelayCards(ImportDatabase& db, ConfigReader& reader, int device);
void populateAnalogInputs(ImportDatabase& db, ConfigReader& reader, int device);
void populateLedColors(ImportDatabase& db, ConfigReader& reader, int device);
void populateButtonColors(ImportDatabase& db, ConfigReader& reader, int device);
void populateWindowConfiguration(ImportDatabase& db, ConfigReader& reader, int device);

// Device 0 only: the reader alone (the Ethernet interface also its index and name).
void populateEthernetInterface(ImportDatabase& db, ConfigReader& reader, int interfaceIndex,
                               const std::string& interfaceName);
void populateCommunicationServices(ImportDatabase& db, ConfigReader& reader);
void populateTime(ImportDatabase& db, ConfigReader& reader);
void populateSerialInterfaces(ImportDatabase& db, ConfigReader& reader);
void populateDeviceErrors(ImportDatabase& db, ConfigReader& reader);
void populateLogicFormulas(ImportDatabase& db, ConfigReader& reader);
void populateAlarmSequence(ImportDatabase& db, ConfigReader& reader);
void populateHornControl(ImportDatabase& db, ConfigReader& reader);
void populateLabelConfiguration(ImportDatabase& db, ConfigReader& reader);
void populateModbus(ImportDatabase& db, ConfigReader& reader);
void populateIEC60870ServerLinks(ImportDatabase& db, ConfigReader& reader);
void populateIEC60870ClientLinksGeneral(ImportDatabase& db, ConfigReader& reader);
void populateIEC60870ClientLinksPerLink(ImportDatabase& db, ConfigReader& reader);
void populateIEC60870ServerObjects(ImportDatabase& db, ConfigReader& reader);
void populateIEC60870ClientObjects(ImportDatabase& db, ConfigReader& reader);
// Before populate's first write: more objects of a list than its node
// holds (configdb/list_rule.h) fail, for the lists the user group may write.
void requireIecObjectsInRange(ImportDatabase& db, ConfigReader& reader);
