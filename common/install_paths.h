// The installation tree under its base directory B (B/KVO holds the
// programs, B/KVO/cfg the settings and databases, B/KVO/tmp the logs and
// working files).
//
// The files that more than one program names are named here once, relative
// to B: Ingestra, Emittra and Datagate work in B and use the names as they
// stand, and so do the command lines that run the tools in B; Lineward,
// Frontgate and Sheetmorph make them absolute through InstallPaths.
#pragma once

#include <string>

// Programs.
inline constexpr char kLinewardProgram[] = "KVO/Lineward";
inline constexpr char kIngestraProgram[] = "KVO/Ingestra";
inline constexpr char kEmittraProgram[] = "KVO/Emittra";
inline constexpr char kArchiverProgram[] = "KVO/7z";

// The two databases and the device template that Emittra renders.
inline constexpr char kConfigDbFile[] = "KVO/cfg/ZelConfig.db";
inline constexpr char kDefaultValueDbFile[] = "KVO/cfg/ZelConfigDefaultValues.db";
inline constexpr char kDeviceTemplateFile[] = "KVO/cfg/device_config_template.xml";

// Files one program leaves for another.
inline constexpr char kUploadFile[] = "KVO/tmp/fileupload.tmp";       // Frontgate's last upload
inline constexpr char kImportSummaryFile[] = "KVO/tmp/import.json";   // Ingestra's upload check
inline constexpr char kProjectExportFile[] = "KVO/tmp/KVOSystem.pcf"; // Emittra's project, downloaded
inline constexpr char kArchiveToModuleFile[] = "KVO/tmp/device_to_rvlp.7z";
inline constexpr char kArchiveFromModuleFile[] = "KVO/tmp/device_from_rvlp.7z";
inline constexpr char kDiagFile[] = "KVO/tmp/zel_diag";               // Lineward's, read by Frontgate

struct InstallPaths {
    std::string base;

    // One of the names above under B.
    std::string absolute(const char* relative) const { return base + "/" + relative; }

    std::string kvo(const std::string& name) const { return base + "/KVO/" + name; }
    std::string cfg(const std::string& name) const { return base + "/KVO/cfg/" + name; }
    std::string tmp(const std::string& name) const { return base + "/KVO/tmp/" + name; }
};

// The stem of device d's first-generation device file: "device" for the
// master (device 0), "device1" to "device3" for the others. The files add
// ".xml", the device archive's entries "_rvlp_new.xml".
inline std::string deviceFileStem(int device) {
    return device == 0 ? "device" : "device" + std::to_string(device);
}
