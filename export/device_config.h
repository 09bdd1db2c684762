// One device's first-generation configuration XML: the device template
// rendered with the device's data object (template_data.h), written as a
// text file (CR LF), as a target or a working file (export/output_file.h).
// The template is read anew for every device, with CR LF
// turned into LF, and parsed before the data object is built, which
// checks the entries for the keys the template reads.
//
// Failures, each an ExportFailure line (the process ends with exit code -1);
// after any of them an earlier target stays as it was (a device outside 0
// to 3 fails first, with the TextError "only device indices 0-3 allowed"):
//   no committed devicePresent row      "no data for configuration (device d) present "
//   the template cannot be read/parsed  "template parse exception: " + text
//   the data object cannot be built     "error in database: " + text (also a stored
//                                       text that XML cannot carry, an entry or
//                                       a key the template reads that is missing)
//   rendering fails                     "template render exception: " + text
//   the output cannot be written        "cannot write <path>: <reason>"
// A failure of the presence read itself is a TextError for the caller.
#pragma once

#include <string>

#include "configdb/config_database.h"
#include "export/output_file.h"

void writeDeviceConfig(ConfigDatabase& db, const std::string& device, const std::string& outputFile,
                       const std::string& templatePath, ExportFile kind = ExportFile::Target);
