// The network, time-server, firewall and watchdog settings, taken from
// device 0's file only. Every read falls back on the default-value
// database's value at the very target it writes (getTextByPath).
#include <iostream>

#include "common/conversions.h"
#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"

using namespace populate;

namespace {

// The base paths end in a slash because the rows below append their element path directly. The DNS
// rows read the ETH0 element, whichever interfaces are populated.
const std::string kEth0 = "/Config/DeviceConfiguration/EthernetInterface[@EthernetInterfaceId=\"ETH0\"]/";
const std::string kNtp = "/Config/TimeConfiguration/ntp/";
const std::string kSecPorts = "/Config/DeviceConfiguration/secureTable/secPorts/";
const std::string kWatchdog = "/Config/AnnunciatorConfig/communicationWatchdogConf/";

// One write-right gate, one output line and the texts copied behind it. The rows of a section go
// to list index 0 of its node and take their defaults from there too.
struct Section {
    std::string nodePath;
    std::string line;
    std::vector<TextByPath> rows;  // full XPaths
};

// Built at the first call and then kept. The order of the list is the order in which the sections
// are printed and written.
const std::vector<Section>& sections() {
    static const std::vector<Section> list = {
        {"/communication/ethernetServices", "Populating ethernet services", {
            {"dnsEnabled", kEth0 + "dns/enable/"},
            {"dnsServer1", kEth0 + "dns/server[@serverId=\"1\"]/"},
            {"dnsServer2", kEth0 + "dns/server[@serverId=\"2\"]/"},
            {"ntpEnabled", kNtp + "enable/"},
            {"ntpServer1", kNtp + "server[@serverId=\"1\"]/"},
            {"ntpServer2", kNtp + "server[@serverId=\"2\"]/"},
            {"ntpPort", kNtp + "port/"},
            {"ntpIntervall", kNtp + "intervall/"},
        }},
        {"/protocols/IEC61850", "Populating IEC61850 interface", {
            {"ethernetInterface", "/Config/DeviceConfiguration/routeTable/IEC61850Itf/ethNet/"},
        }},
        {"/communication/firewall", "Populating firewall configuration", {
            {"portHttps", kSecPorts + "portHttps/"},
            {"portHttp", kSecPorts + "portHttp/"},
            {"portSftp", kSecPorts + "portSftp/"},
            {"portFtp", kSecPorts + "portFtp/"},
            {"portNtp", kSecPorts + "portNtp/"},
            {"portTel", kSecPorts + "portTel/"},
            {"port61850", kSecPorts + "port61850/"},
            {"portPing", kSecPorts + "portPing/"},
            {"iecPortLink1", kSecPorts + "iecPort[@iecPortId=\"1\"]/"},
            {"iecPortLink2", kSecPorts + "iecPort[@iecPortId=\"2\"]/"},
            {"iecPortLink3", kSecPorts + "iecPort[@iecPortId=\"3\"]/"},
            {"iecPortLink4", kSecPorts + "iecPort[@iecPortId=\"4\"]/"},
        }},
        {"/communication/watchdog", "Populating communication watchdog", {
            {"enabled", kWatchdog + "watchdogEnabled/"},
            {"timeout", kWatchdog + "watchdogTimeout/"},
        }},
    };
    return list;
}

// The watched channel as a list index of /devices/reportingChannels: the
// file names it by device and channel within the device. 64-bit arithmetic:
// the two numbers come from the file.
void writeWatchdogChannel(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/communication/watchdog";
    // The device number gets no key of its own, it is only folded into the channel. Its fallback
    // is therefore the fixed text "0" and not a database default: a file without the element means
    // device 0.
    const std::string deviceText = reader.getTextOrDefault(kWatchdog + "watchdogDevice/", "0");
    const std::string channelText =
        reader.getTextByPath(kWatchdog + "watchdogChannel/", target(node, 0, "channel"));
    const long long m = structsPerDevice(db, "reportingChannels");
    // With 48 channels per device, device 1 and channel 5 give 1 * 48 + 5 = 53. A text that holds
    // no number throws here, before the channel is written.
    const long long device = toInt32(deviceText);
    const long long channel = device * m + toInt32(channelText);
    db.setValueByPath(target(node, 0, "channel"), std::to_string(channel), kStatePending);
}

}  // namespace

// The index is passed on twice, as the list index written and as the one the defaults come from,
// so each interface falls back on its own defaults and not on those of interface 0.
void populateEthernetInterface(ImportDatabase& db, ConfigReader& reader, int interfaceIndex,
                               const std::string& interfaceName) {
    const std::string node = "/communication/ethernetInterfaces";
    if (!db.hasWriteAccess(node)) return;
    std::cout << "Populating ethernet interface" << interfaceIndex << "\n";
    // The id comes from the argument and not from the file, so the entry is named even when the
    // file has no element for this interface.
    db.setValueByPath(target(node, interfaceIndex, "id"), interfaceName, kStatePending);
    // The name has to equal the id attribute in the file exactly; without a match the rows below
    // take their defaults.
    const std::string element = "/Config/DeviceConfiguration/EthernetInterface[@EthernetInterfaceId=\"" +
                                interfaceName + "\"]/";
    copyTextsByPath(db, reader, element, node, interfaceIndex, interfaceIndex, {
        {"mode", "mode/"},
        {"ipAddress", "ipAddress/"},
        {"subNetMask", "subNetMask/"},
        {"gatewayEnabled", "gateway/enable/"},
        {"gatewayIPAddress", "gateway/ipAddress/"},
        {"mtuSelected", "mtu/selected/"},
        {"mtuSize", "mtu/size/"},
    });
}

// The gate is tested per section: a node without the write right is passed over silently and the
// sections after it still run.
void populateCommunicationServices(ImportDatabase& db, ConfigReader& reader) {
    for (const Section& section : sections()) {
        if (!db.hasWriteAccess(section.nodePath)) continue;
        std::cout << section.line << "\n";
        copyTextsByPath(db, reader, "", section.nodePath, 0, 0, section.rows);
        // The channel is calculated from two elements and so cannot be a row of the table. It
        // shares the gate of its section, and a channel text without a number throws only after
        // the enabled and timeout rows were copied.
        if (section.nodePath == "/communication/watchdog") writeWatchdogChannel(db, reader);
    }
}
