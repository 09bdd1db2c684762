#include "webgateway/gateway.h"

#include <unistd.h>

#include "webgateway/small_services.h"
#include "webgateway/user_file.h"

namespace {

std::string html(std::string_view text) { return std::string(kHtmlHeader) + std::string(text); }

// The raw upload body, kept for the upload; it carries the session id, so
// only the service user may read it.
void writeUploadBody(const std::string& path, std::string_view body) {
    int fd = createPrivateFile(path);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < body.size()) {
        ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

Gateway::Gateway(const GatewayPaths& paths, LogFile& log, WallClock now, int relayTimeoutMs,
                 std::function<bool()> stopRequested)
    : paths_(paths),
      log_(log),
      sessions_(SessionFiles{paths.userFile, paths.markerFile, paths.sessionTable, paths.sessLog},
                std::move(now)),
      relay_(log, relayTimeoutMs, std::move(stopRequested)),
      lineward_(paths.lineward, paths.base) {}

void Gateway::start() {
    sessions_.initSessions();
    // A raw upload body left by a run that ended mid-request holds a session id.
    ::unlink(paths_.fileTransHlp.c_str());
}

void Gateway::shutdown() {
    lineward_.stopLineward();
    sessions_.logout();
}

std::string Gateway::handle(const WebRequest& request) {
    std::string response;
    if (request.method == WebRequest::Method::Get) {
        if (!request.queryString.empty())
            response = html("Query String length=" + std::to_string(request.queryString.size()) +
                            "<BR>" + "GET Data: <BR>" + htmlEscape(request.queryString) + "<BR>");
        return response;
    }
    RequestTokens tokens;
    std::string sessionToken;
    const bool multipart = startsWith(request.body, kMultipartStart);
    if (request.method == WebRequest::Method::Post && !request.body.empty()) {
        if (multipart) {
            writeUploadBody(paths_.fileTransHlp, request.body);
            sessionToken = multipartSessionToken(request.body);
        } else {
            tokens = parseRequestBody(urlDecode(request.body));
            sessionToken = tokens.token(0);
        }
    }
    const int sesIndex = sessions_.cgiValidateSession(sessionToken, !renewsExpiry(tokens));
    const Command command = chooseCommand(ChainInput{sesIndex, sessions_.session().flags,
                                                     multipart, tokens.token(1), tokens.tokens.size()});
    run(command, tokens, request.body, response);
    // The raw body holds the session id: it lives only while its request does.
    if (multipart) ::unlink(paths_.fileTransHlp.c_str());
    return response;
}

void Gateway::relay(std::string_view name, uint8_t p1, uint8_t p2, uint8_t p3,
                    std::string& response) {
    if (const RelaySpec* entry = relaySpec(name)) relay_.dispatchCommand(*entry, p1, p2, p3, response);
}

void Gateway::run(Command command, const RequestTokens& t, std::string_view rawBody,
                  std::string& response) {
    auto portRelay = [&](std::string_view name) {
        const auto b = portBytes(t.parameter(0));
        relay(name, b[0], b[1], b[2], response);
    };
    TransferContext transfer{paths_, sessions_, log_, t, response};
    switch (command) {
    case Command::GetVersion:
        response = html(std::string(kGatewayName) + ": " + kGatewayVersion);
        break;
    case Command::Login: {
        bool loggedIn = false;
        response = html(sessions_.login(t.token(2), t.token(3), loggedIn));
        if (loggedIn) lineward_.startIfNone(log_);
        break;
    }
    case Command::NoReply: break;
    case Command::SessWrong: response = html("err\t'sessWrong'"); break;
    case Command::ExpiredLogout: response = html("ok\t"); break;
    case Command::SessTimeout: response = html("err\t'sessTimeout'"); break;
    case Command::LogFirst: response = html("err\tauthLogFirst"); break;
    case Command::AccessRight: response = html("err\t'AccessRight'"); break;
    case Command::Upload:
        response = kHtmlHeader;
        transfer_.upload(transfer, rawBody);
        break;
    case Command::GetZelData: relay("GetZelData", 0, 0, 0, response); break;
    case Command::SetZelData: {
        uint8_t code, k, v;
        if (parseByteValue(t.parameter(0), code) && parseByteValue(t.parameter(1), k) &&
            parseByteValue(t.parameter(2), v))
            relay("SetZelData", code, k, v, response);
        else
            response = html("err\t cgiErrWri");
        break;
    }
    case Command::DevTime: response = html("ok\t"); break;
    case Command::WriRvlPara: portRelay("WriRvlPara"); break;
    case Command::WriRvlPAlt: portRelay("WriRvlPAlt"); break;
    case Command::RenaDevCfg:
        response = kHtmlHeader;
        transfer_.renameDeviceFile(transfer);
        break;
    case Command::IniRvlComm: portRelay("IniRvlComm"); break;
    case Command::SessTrig: response = html("ok"); break;
    case Command::Logout:
        response = html(sessions_.logout());
        lineward_.stopLineward();
        break;
    case Command::ImpConf:
        response = kHtmlHeader;
        transfer_.importConfiguration(transfer);
        break;
    case Command::ReaRvlVar:
        response = kHtmlHeader;
        readDiagFile(paths_.diagFile, response);
        break;
    case Command::ReaSwVer:
        response = kXmlHeader;
        buildVersionReply(paths_.lineward, paths_.webVersion, response);
        break;
    case Command::ReaRvlSize: portRelay("reaRvlSize"); break;
    case Command::ReaComPort:
        response = kHtmlHeader;
        try {
            listComPorts(paths_.base, response);
        } catch (...) {
            log_.printf("comPort Exception\n\r");
        }
        break;
    case Command::ReaRvlPara: portRelay("ReaRvlPara"); break;
    case Command::ReaRvlConf: portRelay("ReaRvlConf"); break;
    case Command::RvlStop: relay("RvlStop", 0, 0, 0, response); break;
    case Command::RstKnw: response = html(sessions_.resetPassword(t.token(2))); break;
    case Command::ChgKnw: response = html(sessions_.changePassword(t.token(2), log_)); break;
    case Command::ExpZipPro:
        response = kHtmlHeader;
        transfer_.exportProject(transfer);
        break;
    case Command::GetFile: transfer_.sendFile(transfer); break;
    case Command::Unknown: response = html("err\t cgiErrWri"); break;
    }
}
