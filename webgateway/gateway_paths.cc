#include "webgateway/gateway_paths.h"

#include <fstream>

#include "devicelink/protocol/command_socket_format.h"

GatewayPaths GatewayPaths::under(const std::string& base) {
    GatewayPaths p;
    p.base = base;
    const std::string kvo = base + "/KVO";
    p.fcgiLog = kvo + "/tmp/FCGI.log";
    p.fileTransHlp = kvo + "/tmp/fileTrans.hlp";
    p.lineward = kvo + "/Lineward";
    p.userFile = kvo + "/cfg/usr.cfg";
    p.markerFile = kvo + "/cfg/pwdchange.txt";
    p.sessionTable = kvo + "/tmp/cgiSessionTable";
    p.sessLog = kvo + "/tmp/sess.log";
    p.diagFile = kvo + "/tmp/zel_diag";
    p.webVersion = base + "/web_version.txt";
    p.relayTimeoutSetting = kvo + "/cfg/relay_timeout_ms";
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
