// The files Frontgate uses, built once at start from the base directory.
#pragma once

#include <string>

struct GatewayPaths {
    std::string base;
    std::string fcgiLog;        // KVO/tmp/FCGI.log
    std::string fileTransHlp;   // KVO/tmp/fileTrans.hlp, the raw upload body
    std::string lineward;       // KVO/Lineward
    std::string userFile;       // KVO/cfg/usr.cfg
    std::string markerFile;     // KVO/cfg/pwdchange.txt
    std::string sessionTable;   // KVO/tmp/cgiSessionTable
    std::string sessLog;        // KVO/tmp/sess.log
    std::string diagFile;       // KVO/tmp/zel_diag
    std::string webVersion;     // web_version.txt
    // Uploads, imports, exports and downloads.
    std::string uploadFile;     // KVO/tmp/fileupload.tmp, the last uploaded file
    std::string importSummary;  // KVO/tmp/import.json
    std::string uploadLog;      // KVO/tmp/ZELConfigUpload.log
    std::string projectFile;    // KVO/tmp/KVOSystem.pcf
    std::string exportLog;      // KVO/tmp/ZELConfigExport.log
    std::string genericParams;  // KVO/cfg/genericParamConfig.json
    std::string deviceXmlErr;   // tmp/device_xml_err (B/tmp, not B/KVO/tmp)
    std::string ingestra;       // KVO/Ingestra
    std::string emittra;        // KVO/Emittra
    std::string cfgDir;         // KVO/cfg, where the device files are
    // Optional setting: how long a relayed command may wait for Lineward's
    // reply, in milliseconds (one decimal number; 95000 when absent).
    std::string relayTimeoutSetting;  // KVO/cfg/relay_timeout_ms

    static GatewayPaths under(const std::string& base);
};

// The reply time-out from the setting file, or the default of 95 s.
int readRelayTimeoutMs(const std::string& settingFile);
