// The data object of one device that the device template renders: one flat
// JSON object whose members are named after the node and the key they come
// from (the node name, "_", the key), read from the committed values.
//
//   single       configData_configName ...   text of entry 0 of a single-entry node
//   text         firewall_portHttps          the value of the node's entry 0
//                                            (deviceConfigurations_, deviceOptions_:
//                                            the struct of the device, as stored)
//   device list  buttons_label               element k: list index d*n + k, k < n
//                                            (n: structsPerDevice)
//   system list  deviceErrors_blinkCode      element k: list index k, k < n (n: 2 for
//                                            ethernetInterfaces, serial, hornControl;
//                                            arraySize for deviceErrors, logicFormulas;
//                                            4 and 32 for the IEC links)
//   sparse list  IEC60870_serverObjects_id   one element per committed list index the
//                                            node holds, in order, "" where that entry
//                                            lacks the key; the count
//                                            nrOfIecServerObjects
//   mask split   buttons_acknowledge1 ..     "1"/"0": bit n-1 of each mask element
//
// The template reads the lists by position, so every list is laid out by
// list index, never by appending what is stored: element k of every member
// of a family is the same entry's. In a device or system list, an entry of
// the range without rows, or without a key that the device file reads
// there (a key whose member the template reads at that element, or a
// mask), fails the object,
// naming node, list index and key ("list index 3 of /devices/relayCards
// lacks the key input: the device file reads it at each list index 0-39");
// a key it does not read is "" where an entry lacks it. Members are named
// by the keys of the entries and of list index 0. A single-entry node
// without its entry 0 fails as its import would (configdb/list_rule.h), one
// whose entry 0 lacks a key read ("list index 0 of /system/time lacks the
// key timeSource: ...").
//
// Every text is passed through xmlEscape, quotes escaped too (the template
// puts values into attributes), so no stored value can break the XML the
// template writes; a text that XML cannot carry at all fails the
// object, named by node, list index and key (xml_escape.h). The steps run in a fixed order and a later step
// never replaces a member an earlier one made. The object keeps its members
// in ascending byte order of their names. A list index that the node's list
// rule does not allow (configdb/list_rule.h) is held by no list or count;
// each of its rows in a node sized by its arraySize or held as a sparse
// list is named in a line "Left out ..." on standard output.
//
// Failures are TextError: the database layer's ("unknown path", ...), the
// missing entries and keys above, and the checks without which the object
// cannot be built: a mask or watchdog channel that is not a number, no
// reporting channels per device to split the watchdog channel, a list index
// beyond 32 bits.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"
#include "export/template/template_engine.h"

// The data names a template reads (template_engine::dataNames).
using TemplateNames = std::map<std::string, template_engine::NameReads>;

// Fills `data` (expected empty) for the device given as decimal text, for
// a template that reads `templateNames`.
void collectTemplateData(ConfigDatabase& db, const std::string& device, const TemplateNames& templateNames,
                         nlohmann::json& data);
