// The data object of one device that the device template renders: one flat
// JSON object whose members are named after the node and the key they come
// from (the node name, "_", the key), read from the committed values.
//
//   single       configData_configName ...   text; a missing row fails
//                                            ("data not found")
//   pair         ethernetInterfaces_ mode    [value of [0], value of [1] or ""]
//   text         firewall_portHttps          the value of the node's one struct
//                                            (deviceConfigurations_, deviceOptions_:
//                                            the struct of the device)
//   device list  buttons_label               one element per struct d*n .. d*n+n-1
//                                            that has the key; members named by the
//                                            keys of list index 0 start as []
//   system list  deviceErrors_blinkCode      the same over structs 0 .. n-1 (logic
//                                            formulas: n held list indexes)
//   sparse list  IEC60870_serverObjects_id   one element per committed list index the
//                                            node holds, in order, "" where that entry
//                                            lacks the key; members named by the keys
//                                            of all entries; the count
//                                            nrOfIecServerObjects
//   mask split   buttons_acknowledge1 ..     "1"/"0": bit n-1 of each mask element,
//                                            one per struct of the device (none for a
//                                            device without any rows)
//
// Every text is passed through xmlEscape, quotes escaped too (the template
// puts values into attributes), so no stored value can break the XML the
// template writes; a text that XML cannot carry at all fails the
// object, named by node, list index and key (xml_escape.h). The steps run in a fixed order and a later step
// never replaces a member an earlier one made. The object keeps its members
// in ascending byte order of their names. A list index that the node's list
// rule does not allow (configdb/list_rule.h) is held by no list or count;
// each of its rows is named in a line "Left out ..." on standard output.
//
// Failures are TextError: the database layer's ("data not found", "unknown
// path", ...) and the checks without which the object cannot be built: a
// mask list shorter than structsPerDevice on a device that holds rows, a
// mask or watchdog channel that is not a number, no reporting channels per
// device to split the watchdog channel, a list index beyond 32 bits.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"

// Fills `data` (expected empty) for the device given as decimal text.
void collectTemplateData(ConfigDatabase& db, const std::string& device, nlohmann::json& data);
