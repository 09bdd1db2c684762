/*
 * Derives the gateway's file locations from one base directory and reads the optional reply
 * time-out. Both results are plain values taken at start, so a later change to the setting has no
 * effect on a running gateway. No path is checked for existence here.
 */
#include "webgateway/gateway_paths.h"

#include <fstream>

#include "common/install_paths.h"
#include "common/session_table.h"
#include "devicelink/protocol/command_socket_format.h"

GatewayPaths GatewayPaths::under(const std::string& base) {
    GatewayPaths p;
    p.base = base;
    const InstallPaths tree{base};
    p.fcgiLog = tree.tmp("FCGI.log");
    p.fileTransHlp = tree.tmp("fileTrans.hlp");
    p.lineward = tree.absolute(kLinewardProgram);
    p.userFile = tree.cfg("usr.cfg");
    p.markerFile = tree.cfg("pwdchange.txt");
    p.sessionTable = tree.absolute(kSessionTablePath);
    p.sessLog = tree.tmp("sess.log");
    p.diagFile = tree.absolute(kDiagFile);
    p.webVersion = base + "/web_version.txt";
    p.uploadFile = tree.absolute(kUploadFile);
    p.importSummary = tree.absolute(kImportSummaryFile);
    p.uploadLog = tree.tmp("ZELConfigUpload.log");
    p.projectFile = tree.absolute(kProjectExportFile);
    p.exportLog = tree.tmp("ZELConfigExport.log");
    p.genericParams = tree.cfg("genericParamConfig.json");
    p.deviceXmlErr = base + "/tmp/device_xml_err";
    p.ingestra = tree.absolute(kIngestraProgram);
    p.emittra = tree.absolute(kEmittraProgram);
    p.cfgDir = base + "/KVO/cfg";
    p.relayTimeoutSetting = tree.cfg("relay_timeout_ms");
    return p;
}

int readRelayTimeoutMs(const std::string& settingFile) {
    std::ifstream in(settingFile);
    std::string line;
    if (!in || !std::getline(in, line)) return cmdsock::kReplyTimeoutMs;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    unsigned value = 0;
    // At most seven digits, so the largest value, 9999999, fits both unsigned and int and the loop
    // below cannot overflow.
    if (line.empty() || line.size() > 7) return cmdsock::kReplyTimeoutMs;
    // "250" builds up as 2, 25, 250. A sign, a leading blank or a decimal point gives the default.
    for (char c : line) {
        if (c < '0' || c > '9') return cmdsock::kReplyTimeoutMs;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Zero also selects the default, so a relayed command is never given no time at all.
    return value > 0 ? static_cast<int>(value) : cmdsock::kReplyTimeoutMs;
}
