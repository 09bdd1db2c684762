// The node-format XML: every node of a selection with its rows grouped by
// list index as key/value pairs. Lines end with CR LF on disk (the text
// writer turns each LF into CR LF, also inside values).
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!-- generated on 2026-01-01 12:00:00 by Emittra, v1.02.00 -->
//   <Config xmlns:xsi="..." type="ZEL_2020" xsi:noNamespaceSchemaLocation="...">
//      <SchemaVersion>v2.00.00</SchemaVersion>
//         <node name= "buttons" path="/devices/buttons">
//            <struct listIndex= "0">
//               <key-value-pair>
//                  <key>label</key>
//                  <value>escaped value</value>
//               </key-value-pair>
//            </struct>
//         </node>
//   </Config>
//
// (indentation 3, 6, 9, 12, 15 blanks; note the blank after "name=" and
// "listIndex="). Names and paths (the installation's own) are written as
// stored; keys and values are escaped, since a key may be a user's name.
// List indexes of a node are visited in ascending order, rows
// of one list index in database order.
#pragma once

#include <string>
#include <vector>

#include "configdb/config_database.h"
#include "export/output_file.h"
#include "export/node_selection.h"

// The document with LF line ends; `date` goes into the comment line. A key
// or value that XML cannot carry: TextError naming the node, list index and
// key (xml_escape.h).
std::string nodeFormatXml(const std::vector<StructNodeInfo>& nodes, const NodeItemMap& items,
                          const std::string& date);

// The local date and time as "YYYY-MM-DD hh:mm:ss".
std::string exportDate();

// Writes the selection's node-format XML to `outputFile` from the open
// database, as a target or a working file (export/output_file.h). A device
// outside 0 to 3: TextError "only device indices 0-3 allowed" before
// anything is read. Each stored row left out (node_selection.h) is named in
// a line on standard output.
// A failure of the selection or a text XML cannot carry: ExportFailure
// "error in database: " + text, before any file is written; a file that
// cannot be written: ExportFailure "cannot write <path>: <reason>". Either
// way an earlier `outputFile` stays as it was.
void exportNodeFormat(ConfigDatabase& db, const std::string& selection,
                      const std::string& outputFile, ExportFile kind = ExportFile::Target);
