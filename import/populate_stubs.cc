// Members not yet written: each does nothing. A member's definition in
// import/populate/ replaces its line here.
#include "import/populate_members.h"

// The signatures must equal the header's declarations, because populateSteps takes these
// functions' addresses. A definition added elsewhere while its line stays here gives two
// definitions of one function, which the linker rejects.
void populateConfig(ImportDatabase&, ConfigReader&, int) {}
// populateFromSFTPXML calls this where populate calls populateConfig.
void populateConfigShort(ImportDatabase&, ConfigReader&, int) {}
void populateDeviceOptions(ImportDatabase&, ConfigReader&, int) {}
void populateDeviceReportingChannels(ImportDatabase&, ConfigReader&, int) {}
void populateDeviceReportingChannelsShort(ImportDatabase&, ConfigReader&, int) {}
void populateFunctionRelays(ImportDatabase&, ConfigReader&, int) {}
void populateButtons(ImportDatabase&, ConfigReader&, int) {}
void populateFunctionInputs(ImportDatabase&, ConfigReader&, int) {}
void populateRelayCards(ImportDatabase&, ConfigReader&, int) {}
void populateAnalogInputs(ImportDatabase&, ConfigReader&, int) {}
void populateLedColors(ImportDatabase&, ConfigReader&, int) {}
void populateButtonColors(ImportDatabase&, ConfigReader&, int) {}
void populateWindowConfiguration(ImportDatabase&, ConfigReader&, int) {}
// Runs twice for device 0, with 0 and "ETH0", then 1 and "ETH1"; the int is the interface, not a
// device.
void populateEthernetInterface(ImportDatabase&, ConfigReader&, int, const std::string&) {}
void populateCommunicationServices(ImportDatabase&, ConfigReader&) {}
void populateTime(ImportDatabase&, ConfigReader&) {}
void populateSerialInterfaces(ImportDatabase&, ConfigReader&) {}
void populateDeviceErrors(ImportDatabase&, ConfigReader&) {}
// Shared by populate and populateFromSFTPXML, for device 0 in both, so a change here affects full
// and short imports.
void populateLogicFormulas(ImportDatabase&, ConfigReader&) {}
void populateAlarmSequence(ImportDatabase&, ConfigReader&) {}
void populateHornControl(ImportDatabase&, ConfigReader&) {}
void populateLabelConfiguration(ImportDatabase&, ConfigReader&) {}
void populateModbus(ImportDatabase&, ConfigReader&) {}
// This and the next four must keep one signature, since kIecMembers stores them as the same
// pointer type.
void populateIEC60870ServerLinks(ImportDatabase&, ConfigReader&) {}
void populateIEC60870ClientLinksGeneral(ImportDatabase&, ConfigReader&) {}
void populateIEC60870ClientLinksPerLink(ImportDatabase&, ConfigReader&) {}
void populateIEC60870ServerObjects(ImportDatabase&, ConfigReader&) {}
void populateIEC60870ClientObjects(ImportDatabase&, ConfigReader&) {}
