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
    p.lineward = tree.kvo("Lineward");
    p.userFile = tree.cfg("usr.cfg");
    p.markerFile = tree.cfg("pwdchange.txt");
    p.sessionTable = base + "/" + kSessionTablePath;
    p.sessLog = tree.tmp("sess.log");
    p.diagFile = tree.tmp("zel_diag");
    p.webVersion = base + "/web_version.txt";
    p.uploadFile = tree.tmp("fileupload.tmp");
    p.importSummary = tree.tmp("import.json");
    p.uploadLog = tree.tmp("ZELConfigUpload.log");
    p.projectFile = tree.tmp("KVOSystem.pcf");
    p.exportLog = tree.tmp("ZELConfigExport.log");
    p.genericParams = tree.cfg("genericParamConfig.json");
    p.deviceXmlErr = base + "/tmp/device_xml_err";
    p.ingestra = tree.kvo("Ingestra");
    p.emittra = tree.kvo("Emittra");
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
    if (line.empty() || line.size() > 7) return cmdsock::kReplyTimeoutMs;
    for (char c : line) {
        if (c < '0' || c > '9') return cmdsock::kReplyTimeoutMs;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value > 0 ? static_cast<int>(value) : cmdsock::kReplyTimeoutMs;
}
