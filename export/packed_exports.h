// The two packed exports.
//
// Packed project file (-p): in <working directory>/KVO/tmp/expProject, made
// anew and left in place, the node-format "system-config.xml", per
// configured device the template file ("device.xml", "device1.xml", ...)
// and the node-format "device-config<d>.xml", then "display-config.xml"
// and the checksum list "meta" (LF line ends):
//     # ZELConfigExport
//     <sha256>  ./system-config.xml
//     <sha256>  ./device-config0.xml       (ascending names)
// all packed into a zip under the archive password (the archiver's default
// zip encryption).
//
// Device parameter archive (-z): the template files of the configured
// devices, "device_rvlp_new.xml", "device1_rvlp_new.xml", ..., in
// <working directory>/KVO/tmp/RVLZipExport, packed into a 7z without a
// password; the directory is removed after a successful pack. Without a
// configured device it fails before anything is packed ("no configured
// device: ..."), so no archive of no file replaces the earlier one.
//
// Which devices are configured is configdb/configured_devices.h. All files of
// one run come from one committed state (committed_state.h), read before
// the archiver runs. Failures are TextError (main prints "exception: ") or
// the ExportFailure lines of the node-format and template steps; the earlier
// archive of the same name stays whenever packing does not succeed.
#pragma once

#include <string>

#include "configdb/config_database.h"
#include "export/export_options.h"

void exportProject(ConfigDatabase& db, const ExportSettings& settings, const std::string& projectFile);
void exportDeviceArchive(ConfigDatabase& db, const ExportSettings& settings, const std::string& archiveFile);
