// The one web session, its publication in the session table, and the user
// commands that act on it (login, logout, password change and reset).
//
// States of the session record:
//   empty       after start: no sid, flags 0
//   logged in   flags 3 (user) or 7 (administrator), a fresh sid; entered by
//               a login (`login`), which replaces any earlier session unless
//               an administrator session is active
//   ended       flags 0, sid and times kept: entered by logout or when a
//               request finds the session expired; the old id then reads as
//               "not logged in" (-> authLogFirst) or, after its expiry,
//               as expired (-> sessTimeout)
// "Expired": now has reached the expiry (login or last renewal + 1800 s).
// "Active administrator": flags carry bit 4, the session has not expired and
// now is before the activity time (last validated request + 10 s).
// A login that replaces a session (`loginAdmission`): an administrator's
// waits while another administrator is active or a user's session has not
// expired; a user's while an administrator is active. So a user who left
// without logging out keeps the administrators out only until the session's
// 30 minutes are over, though nothing presents that session again.
//
// The session table file (common/session_table.h) holds the session's line
// while the flags have bits 1 and 2 set, else nothing. It is rewritten (mode 0600, through a
// temporary file renamed into place) at start, login, renewal, expiry,
// logout and the end of the request loop, so its modification time marks
// the last login or renewal. At start it is emptied whatever it holds; an
// ended session empties it only while it still holds that session's line,
// so a Frontgate that ends after its successor started leaves the
// successor's session published. Writers take turns through an exclusive
// lock on "<table>.lock".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/log_file.h"
#include "common/session_table.h"

struct WebSession {  // cgiSessionsTable
    std::string sid;       // 32 letters and digits, or empty
    std::string username;  // at most 18 characters
    uint32_t flags = 0;
    uint32_t permissions = 0;
    uint32_t reserved = 0;
    int64_t expiry = 0;    // seconds
    int64_t activity = 0;  // seconds
};

// Flag bits and the lifetime: common/session_table.h.
inline constexpr uint32_t kPermissionsAdmin = 11;
inline constexpr uint32_t kPermissionsUser = 1;
inline constexpr int64_t kActivityWindowS = 10;
inline constexpr std::size_t kSessionIdLength = 32;
inline constexpr std::size_t kUserNameMax = 18;

// sesIndex, the result of the session check.
inline constexpr int kSessionValid = 0;
inline constexpr int kSessionNone = -1;
inline constexpr int kSessionWrong = -2;
inline constexpr int kSessionExpired = -3;

struct SessionFiles {
    std::string userFile;    // KVO/cfg/usr.cfg
    std::string markerFile;  // KVO/cfg/pwdchange.txt
    std::string tableFile;   // KVO/tmp/cgiSessionTable
    std::string sessLog;     // KVO/tmp/sess.log (previous run: sess.bak)
};

// The decisions on the stored session at second `now`, pure, so that a table
// of cases shows them.
bool sessionExpired(const WebSession& session, int64_t now);
bool adminSessionActive(const WebSession& session, int64_t now);
// What the stored session lets an account with a matching password do, as
// cgiValidateUser answers: 2 a user (createSession then checks for an active
// administrator), 6 an administrator logs in, -2 another administrator is
// active, -1 a user's session that has not expired.
int loginAdmission(const WebSession& stored, bool administrator, int64_t now);

// Wall-clock time in seconds.
using WallClock = std::function<int64_t()>;
int64_t systemWallSeconds();

// 32 characters uniform over a-z, A-Z, 0-9 from getrandom(2).
std::string newSessionId();

class WebSessions {
public:
    WebSessions(SessionFiles files, WallClock now);

    // Rotates sess.log, clears the record, writes the table empty.
    void initSessions();

    // kSessionValid/None/Wrong/Expired.
    int cgiValidateSession(std::string_view sessionToken, bool keepExpiry);
    // 2 user, 6 administrator, -2 administrator active, -1 refused
    // (also a name longer than kUserNameMax).
    int cgiValidateUser(const std::string& user, const std::string& password);
    // createSession: 0, or -1 while an administrator session is active.
    int createSession();
    bool writeSessionTable();

    // The reply texts below come without the HTML header.
    // `t2`, `t3`: the third and fourth tokens. `loggedIn` tells the caller
    // to start Lineward.
    std::string login(const std::string& t2, const std::string& t3, bool& loggedIn);
    std::string logout();
    // chgKnw: t2 "old;new". `fcgiLog` gets the user name, never a password.
    std::string changePassword(const std::string& t2, LogFile& fcgiLog);
    // rstKnw: t2 "user;new;new"; the caller has checked the administrator right.
    std::string resetPassword(const std::string& t2);

    const WebSession& session() const { return session_; }
    bool isAdmin() const { return (session_.flags & kFlagAdmin) != 0; }
    bool isLoggedIn() const { return (session_.flags & kFlagLoggedIn) != 0; }

private:
    int replacePassword(const std::string& user, const std::string& oldPassword,
                        const std::string& newPassword);
    int setPassword(const std::string& user, const std::string& newPassword);
    void markPasswordChanged(const char* key);

    SessionFiles files_;
    WallClock now_;
    WebSession session_;
    LogFile trace_;
};
