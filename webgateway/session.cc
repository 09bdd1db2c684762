#include "webgateway/session.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "webgateway/request_body.h"
#include "webgateway/user_file.h"

int64_t systemWallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string newSessionId() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr unsigned kLimit = 62 * 4;  // largest multiple of 62 below 256
    std::string sid;
    while (sid.size() < kSessionIdLength) {
        unsigned char buf[64];
        ssize_t n = ::getrandom(buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        for (ssize_t i = 0; i < n && sid.size() < kSessionIdLength; ++i)
            if (buf[i] < kLimit) sid += kAlphabet[buf[i] % 62];
    }
    return sid;
}

WebSessions::WebSessions(SessionFiles files, WallClock now)
    : files_(std::move(files)), now_(std::move(now)) {}

void WebSessions::initSessions() {
    const std::string bak = files_.sessLog.substr(0, files_.sessLog.rfind('.')) + ".bak";
    rotateLog(files_.sessLog, bak);
    trace_.open(files_.sessLog, "w");
    trace_.printf("zelUserLogin: %s\n", files_.userFile.c_str());
    session_ = WebSession{};
    writeSessionTable();
}

bool WebSessions::writeSessionTable() {
    const std::string tmp = files_.tableFile + ".tmp";
    const std::string line = sessionTableLine(session_.sid, session_.flags, session_.permissions);
    int fd = createPrivateFile(tmp);
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = fd >= 0 && (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), files_.tableFile.c_str()) != 0) {
        std::remove(tmp.c_str());
        // An ended session must not stay published: empty the file in place.
        if (line.empty()) ::truncate(files_.tableFile.c_str(), 0);
        return false;
    }
    return true;
}

bool WebSessions::adminActive(int64_t now) const {
    return isAdmin() && now < session_.expiry && now < session_.activity;
}

int WebSessions::cgiValidateSession(std::string_view token, bool keepExpiry) {
    if (!startsWith(token, "ses=")) return kSessionNone;
    std::string_view id = token.substr(4, kSessionIdLength);
    if (id.empty()) return kSessionNone;
    const bool same = !session_.sid.empty() && equalConstantTime(id, session_.sid);
    trace_.printf("strcmp(sessionID, cgiSessionsTable->sid) => %d", same ? 0 : 1);
    if (!same) return kSessionWrong;
    const int64_t now = now_();
    if (now >= session_.expiry) {
        session_.flags = 0;
        session_.permissions = 0;
        writeSessionTable();
        return kSessionExpired;
    }
    if (!keepExpiry) {
        session_.expiry = now + kSessionLifetimeS;
        // The table's modification time tells Datagate when the session was renewed.
        writeSessionTable();
    }
    session_.activity = now + kActivityWindowS;
    return kSessionValid;
}

int WebSessions::cgiValidateUser(const std::string& user, const std::string& password) {
    trace_.printf("zelUserLogin2: %s pUsrName %s\n", files_.userFile.c_str(), user.c_str());
    // The record holds 18 characters: a longer name stored cut would make the
    // session act for another account (password change, log lines).
    if (user.size() > kUserNameMax) return -1;
    std::string line;
    if (findConfigLine(files_.userFile, user, line, &trace_) != 0) return -1;
    trace_.printf("zelUserLogin4\n");
    std::vector<std::string> fields = splitTokens(line, ':');
    if (fields.size() != 3) return -1;
    trace_.printf("zelUserLogin5\n");
    if (fields[0] != user) return -1;
    trace_.printf("zelUserLogin6\n");
    if (!passwordMatches(fields[1], password)) return -1;
    trace_.printf("zelUserLogin7\n");
    if (fields[2][0] != '0') return 2;
    if (!(session_.flags & kFlagLoggedIn)) return 6;
    if (isAdmin()) return adminActive(now_()) ? -2 : 6;
    return -1;  // a user is logged in
}

int WebSessions::createSession() {
    const int64_t now = now_();
    if (isAdmin()) {
        trace_.printf(" admin: ");
        if (adminActive(now)) {
            trace_.printf(" timeout: ");
            trace_.printf(" return: %d ", -1);
            return -1;
        }
    }
    std::string sid = newSessionId();
    if (sid.size() != kSessionIdLength) return -1;
    session_.expiry = now + kSessionLifetimeS;
    session_.activity = now + kActivityWindowS;
    session_.sid = std::move(sid);
    session_.flags = kFlagAllocated;
    session_.reserved = 0;
    trace_.printf(" return: %d ", 0);
    return 0;
}

std::string WebSessions::login(const std::string& t2, const std::string& t3, bool& loggedIn) {
    loggedIn = false;
    if (!startsWith(t2, "usr=")) return "err\t authAlreadyIn";
    if (!startsWith(t3, "knw=")) return "err\t'authInvalPass'";
    const std::string user = t2.substr(4);
    const int check = cgiValidateUser(user, t3.substr(4));
    if (check == -1) return "err\t'authInvalPass'";
    if (check == -2) return "err\t'authAlreadyIn'";
    if (createSession() != 0) return "err\t'SessFull'";
    session_.flags = kFlagAllocated | static_cast<uint32_t>(check);
    session_.permissions = isAdmin() ? kPermissionsAdmin : kPermissionsUser;
    session_.username = user;
    writeSessionTable();
    loggedIn = true;
    char reply[128];
    std::snprintf(reply, sizeof reply, "ok\t%s\t%d\t%d\t%d", session_.sid.c_str(), kSessionValid,
                  static_cast<int>(session_.flags), static_cast<int>(session_.permissions));
    return reply;
}

std::string WebSessions::logout() {
    session_.flags = 0;
    writeSessionTable();
    return "ok\t";
}

int WebSessions::replacePassword(const std::string& user, const std::string& oldPassword,
                                 const std::string& newPassword) {
    std::string line;
    if (findConfigLine(files_.userFile, user, line, &trace_) != 0) return -1;
    std::vector<std::string> fields = splitTokens(line, ':');
    if (fields.size() != 3 || fields[0] != user || !passwordMatches(fields[1], oldPassword))
        return -1;
    std::string hash = hashPassword(newPassword);
    if (hash.empty()) return -1;
    return replaceConfigLine(files_.userFile, user, user + ":" + hash + ":" + fields[2],
                             LineMatch::FirstField, &trace_);
}

int WebSessions::setPassword(const std::string& user, const std::string& newPassword) {
    std::string line;
    if (findConfigLine(files_.userFile, user, line, &trace_) != 0) return -1;
    std::vector<std::string> fields = splitTokens(line, ':');
    if (fields.size() != 3 || fields[0] != user) return -1;
    std::string hash = hashPassword(newPassword);
    if (hash.empty()) return -1;
    return replaceConfigLine(files_.userFile, user, user + ":" + hash + ":" + fields[2],
                             LineMatch::FirstField, &trace_);
}

void WebSessions::markPasswordChanged(const char* key) {
    replaceConfigLine(files_.markerFile, key, std::string(key) + ":1", LineMatch::Contains, &trace_);
}

std::string WebSessions::changePassword(const std::string& t2, LogFile& fcgiLog) {
    const std::string& user = session_.username;
    fcgiLog.printf("User aus Table1: %s\n", user.c_str());
    std::vector<std::string> pieces = splitTokens(t2, ';');
    if (pieces.size() != 2 || replacePassword(user, pieces[0], pieces[1]) != 0) return "'err'\t";
    fcgiLog.printf("User aus Table2: %s\n", user.c_str());
    markPasswordChanged(startsWith(user, "admin") ? "PWD_ADMIN" : "PWD_USER");
    return "'ok'";
}

std::string WebSessions::resetPassword(const std::string& t2) {
    std::vector<std::string> pieces = splitTokens(t2, ';');
    if (pieces.size() != 3 || !equalConstantTime(pieces[1], pieces[2]) ||
        setPassword(pieces[0], pieces[1]) != 0)
        return "'err\t'";
    markPasswordChanged("PWD_USER");
    return "ok";
}
