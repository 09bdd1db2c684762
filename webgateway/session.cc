/*
 * Keeps the single web session in memory and publishes it in a table file for other readers. A
 * login checks the user file, decides whether the stored session may be replaced, creates a fresh
 * id and writes the table; each later request is matched against that id and moves its time
 * limits. Two limits apply: the expiry ends the session, while the shorter-lived claim of an
 * active administrator also depends on the activity time. Call initSessions first, as it opens the
 * trace log and clears what an earlier run published.
 */
#include "webgateway/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/file_modes.h"
#include "common/file_replacement.h"
#include "common/log_text.h"
#include "common/text_file.h"
#include "webgateway/request_body.h"
#include "webgateway/user_file.h"

namespace {

// An exclusive lock on "<table>.lock" for as long as it lives. A Frontgate
// that the web server stops may still be ending while its successor logs
// in: the two take turns at the table. Without the lock file the write goes
// on unlocked.
class TableLock {
public:
    explicit TableLock(const std::string& table)
        : fd_(openWorkingFile(table + ".lock", O_RDWR | O_CREAT, kSecretFileMode)) {
        // Repeats only when a signal interrupted the wait; any other failure goes on without the
        // lock.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TableLock() {
        // Closing the descriptor gives up the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    int fd_;
};

// Whether the table names `sid` (a missing table names nobody).
bool tableNames(const std::string& table, const std::string& sid) {
    std::ifstream in(table, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Looks only at the very start of the text, and the ':' makes the id match whole: "abc" does
    // not match a line starting "abcd:".
    return !sid.empty() && text.str().rfind(sid + ":", 0) == 0;
}

// The table's whole text becomes `line`, through a private copy renamed
// into place, so that a reader sees the old text or the new one.
bool replaceTable(const std::string& table, const std::string& line) {
    FileReplacement copy(table, kSecretFileMode, kSecretFileMode);
    std::string reason, error;
    // The order matters: the new text is committed over the table only after it was written in
    // full.
    if (!copy.begin(reason) || !writeBinaryFile(copy.newFile(), line, error, kSecretFileMode) || !copy.commit(reason)) {
        // An ended session must not stay published: empty the file in place.
        if (line.empty()) ::truncate(table.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

int64_t systemWallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string newSessionId() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The limit is 248. As 256 = 4 * 62 + 8, using bytes 248 to 255 would make the first eight
    // letters likelier than the rest, so those bytes are skipped.
    constexpr unsigned kLimit = 62 * 4;  // largest multiple of 62 below 256
    std::string sid;
    while (sid.size() < kSessionIdLength) {
        unsigned char buf[64];
        ssize_t n = ::getrandom(buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An empty id reports the failure; createSession recognises it by its length.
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
    // The old log must be moved away first, because mode "w" empties the file.
    rotateLog(files_.sessLog, logBackup(files_.sessLog));
    trace_.open(files_.sessLog, "w", kRotatedLog);
    trace_.printf("zelUserLogin: %s\n", files_.userFile.c_str());
    session_ = WebSession{};
    // Whatever an earlier run left published is gone with its process.
    const TableLock lock(files_.tableFile);
    replaceTable(files_.tableFile, "");
}

bool WebSessions::writeSessionTable() {
    const std::string line = sessionTableLine(session_.sid, session_.flags, session_.permissions);
    // Held over both the name check and the replacement, so a successor cannot publish its line
    // between the two. The check needs the old id, which is why ending a session clears the flags
    // but leaves sid in place.
    const TableLock lock(files_.tableFile);
    // An ended session withdraws its own line only, never a successor's.
    if (line.empty() && !tableNames(files_.tableFile, session_.sid)) return true;
    return replaceTable(files_.tableFile, line);
}

// The expiry second itself already counts as expired.
bool sessionExpired(const WebSession& session, int64_t now) { return now >= session.expiry; }

bool adminSessionActive(const WebSession& session, int64_t now) {
    return (session.flags & kFlagAdmin) && !sessionExpired(session, now) && now < session.activity;
}

// A positive result is the flag bits for the new session, a negative one a refusal. An ordinary
// user gets 2 here whatever is stored; if an administrator is active, createSession turns the
// login away afterwards. An administrator gets 6 unless a live session stands in the way: -2 for
// an active administrator, -1 for an ordinary user.
int loginAdmission(const WebSession& stored, bool administrator, int64_t now) {
    if (!administrator) return 2;
    if (!(stored.flags & kFlagLoggedIn)) return 6;
    if (stored.flags & kFlagAdmin) return adminSessionActive(stored, now) ? -2 : 6;
    return sessionExpired(stored, now) ? 6 : -1;
}

int WebSessions::cgiValidateSession(std::string_view token, bool keepExpiry) {
    if (!startsWith(token, "ses=")) return kSessionNone;
    std::string_view id = token.substr(4, kSessionIdLength);
    if (id.empty()) return kSessionNone;
    const bool same = !session_.sid.empty() && equalConstantTime(id, session_.sid);
    trace_.printf("strcmp(sessionID, cgiSessionsTable->sid) => %d", same ? 0 : 1);
    if (!same) return kSessionWrong;
    const int64_t now = now_();
    if (sessionExpired(session_, now)) {
        // The id stays, so a repeated request with it is again answered as expired, not as wrong.
        session_.flags = 0;
        session_.permissions = 0;
        writeSessionTable();
        return kSessionExpired;
    }
    // A request that must not prolong the session skips the renewal but still moves the activity
    // time below. That time is not part of the table line, so it needs no write.
    if (!keepExpiry) {
        session_.expiry = now + kSessionLifetimeS;
        // The table's modification time tells Datagate when the session was renewed.
        writeSessionTable();
    }
    session_.activity = now + kActivityWindowS;
    return kSessionValid;
}

// Each numbered trace line marks a passed step, so the last one shows where a login stopped:
// ending at 6 means the password did not match. The password is checked before loginAdmission, so
// only someone who knows it learns that an administrator is active.
int WebSessions::cgiValidateUser(const std::string& user, const std::string& password) {
    trace_.printf("zelUserLogin2: %s pUsrName %s\n", files_.userFile.c_str(), clientTextForLog(user).c_str());
    // The record holds 18 characters: a longer name stored cut would make the
    // session act for another account (password change, log lines).
    if (user.size() > kUserNameMax) return -1;
    std::string line;
    if (findConfigLine(files_.userFile, user, line, &trace_) != 0) return -1;
    trace_.printf("zelUserLogin4\n");
    std::vector<std::string> fields = splitTokens(line, ':');
    // splitTokens drops empty pieces, so three fields means three non-empty ones, and reading the
    // first character of fields[2] below is valid.
    if (fields.size() != 3) return -1;
    trace_.printf("zelUserLogin5\n");
    // Whatever line the search returned, the account is accepted only when its first field is
    // exactly this name.
    if (fields[0] != user) return -1;
    trace_.printf("zelUserLogin6\n");
    if (!passwordMatches(fields[1], password)) return -1;
    trace_.printf("zelUserLogin7\n");
    return loginAdmission(session_, fields[2][0] == '0', now_());
}

// Replaces the stored session unless an administrator is active. The id is made before any field
// changes, so a failure leaves the old session as it was. Permissions and user name are left for
// login to fill in.
int WebSessions::createSession() {
    const int64_t now = now_();
    if (isAdmin()) {
        trace_.printf(" admin: ");
        if (adminSessionActive(session_, now)) {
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
    // The four characters "usr=" and "knw=" are cut off; everything after them is taken as it
    // stands.
    const int check = cgiValidateUser(user, t3.substr(4));
    if (check == -1) return "err\t'authInvalPass'";
    if (check == -2) return "err\t'authAlreadyIn'";
    if (createSession() != 0) return "err\t'SessFull'";
    // Adds the 2 or 6 from loginAdmission to the allocated bit. This comes before isAdmin() is
    // asked for the permissions, and the table is written only once the record is complete.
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

// Answers ok even when no session was active, so calling it again at shutdown does no harm.
std::string WebSessions::logout() {
    session_.flags = 0;
    writeSessionTable();
    return "ok\t";
}

// Returns 0 only when the user file was updated. The hash is made before the file is touched, and
// the third field is carried over, so the account keeps its role.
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

// Like replacePassword but without proof of the old password, so the right to do this must be
// settled before the call.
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
    // The result is not checked: a marker that cannot be written does not undo the password
    // change.
    replaceConfigLine(files_.markerFile, key, std::string(key) + ":1", LineMatch::Contains, &trace_);
}

std::string WebSessions::changePassword(const std::string& t2, LogFile& fcgiLog) {
    const std::string& user = session_.username;
    fcgiLog.printf("User aus Table1: %s\n", clientTextForLog(user).c_str());
    // Expects "old;new". A password that contains ';' gives more pieces, an empty one fewer, and
    // both are refused. The account comes from the session, not from the request.
    std::vector<std::string> pieces = splitTokens(t2, ';');
    if (pieces.size() != 2 || replacePassword(user, pieces[0], pieces[1]) != 0) return "'err'\t";
    fcgiLog.printf("User aus Table2: %s\n", clientTextForLog(user).c_str());
    // Chosen by the name's prefix, not by the session's flags: "admin2" marks PWD_ADMIN.
    markPasswordChanged(startsWith(user, "admin") ? "PWD_ADMIN" : "PWD_USER");
    return "'ok'";
}

std::string WebSessions::resetPassword(const std::string& t2) {
    // Expects "user;new;new"; the two copies must agree before the user file is touched.
    std::vector<std::string> pieces = splitTokens(t2, ';');
    if (pieces.size() != 3 || !equalConstantTime(pieces[1], pieces[2]) ||
        setPassword(pieces[0], pieces[1]) != 0)
        return "'err\t'";
    markPasswordChanged("PWD_USER");
    return "ok";
}
