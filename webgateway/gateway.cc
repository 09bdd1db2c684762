#include "webgateway/gateway.h"

#include <unistd.h>

#include "webgateway/user_file.h"

namespace {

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
            response = htmlReply("Query String length=" + std::to_string(request.queryString.size()) +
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
    const ChainEntry& command = chooseCommand(
        ChainInput{sesIndex, sessions_.session().flags, multipart, tokens.token(1), tokens.tokens.size()});
    CommandContext context{paths_, log_, sessions_, relay_, lineward_, transfer_, tokens, request.body, response};
    command.run(context);
    // The raw body holds the session id: it lives only while its request does.
    if (multipart) ::unlink(paths_.fileTransHlp.c_str());
    return response;
}
