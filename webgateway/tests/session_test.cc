/*
 * Drives the session code through logins, checks, renewals, logouts and password changes on real
 * files in a temporary directory. Time is a plain member of the fixture that the session object
 * reads through its clock, so a test moves to the second before or at a limit by assigning a
 * number. The tests look at the reply text, at the record and at the files left on disk. Two
 * session objects on the same files play a predecessor and its successor.
 */
#include "webgateway/session.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "common/testing/test_files.h"
#include "webgateway/user_file.h"

namespace {

// While it lives no file grows (RLIMIT_FSIZE 0, SIGXFSZ ignored): the copy
// of a file cannot be written.
class NoFileGrows {
public:
    // The signal is ignored before the limit is set: a write past the limit then fails with an
    // error, where SIGXFSZ would by default end the test program. Only the soft limit drops, since
    // an unprivileged process could not raise a lowered hard limit again.
    NoFileGrows() : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undone in reverse order, so there is no moment with the limit in force and the signal's
    // default action back.
    ~NoFileGrows() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit saved_{};
    void (*signal_)(int);
};

class SessionTest : public ::testing::Test {
protected:
    // The third field of a user line is 0 for an administrator and 1 for a user. `user2` has a
    // hashed password, the others plain ones, so both forms are exercised. The last two names have
    // 19 and 18 characters, one on each side of kUserNameMax.
    SessionTest()
        : files{dir.file("usr.cfg"), dir.file("pwdchange.txt"), dir.file("cgiSessionTable"),
                dir.file("sess.log")},
          sessions(files, [this] { return now; }) {
        writeFile(files.userFile,
                  "# users\nadmin:a:0\nadmin2:b:0\nuser:u:1\nuser2:" + hashPassword("v") +
                      ":1\nabcdefghijklmnopqrs:l:0\nabcdefghijklmnopqr:m:1\n");
        writeFile(files.markerFile, "PWD_ADMIN\nPWD_USER\nPWD_FTP\n");
        sessions.initSessions();
    }

    std::string login(const std::string& user, const std::string& password) {
        bool started = false;
        return sessions.login("usr=" + user, "knw=" + password, started);
    }
    std::string table() const { return readFile(files.tableFile); }
    // Reads the id of the current record. A test that needs an older id must keep a copy before
    // the next login replaces it.
    std::string token() const { return "ses=" + sessions.session().sid; }

    // The order of these members matters: the paths in `files` are built from `dir`, and
    // `sessions` is built from `files` with a clock that reads `now`.
    TempDirectory dir;
    SessionFiles files;
    int64_t now = 1000000;
    WebSessions sessions;
};

// One step of a login scenario: at second `at` (from the start), `user`
// logs in (or "-check" validates the current session, "-logout" logs out).
struct Step {
    int at;
    const char* user;
    const char* password;
    const char* reply;  // expected reply prefix ("" for the pseudo steps)
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

// Many rows sit on either side of a limit. An administrator's login at 0 is active until 10, so a
// second one is refused at 9 and admitted at 10; a check at 8 moves that to 18, which is why 15 is
// refused. A user's session holds an administrator off at 1799 but not at 1800, whether or not a
// request has found it expired.
TEST_F(SessionTest, LoginStateMachine) {
    const Scenario scenarios[] = {
        {"administrator on an empty session", {{0, "admin", "a", "ok\t"}}},
        {"user on an empty session", {{0, "user", "u", "ok\t"}}},
        {"hashed password", {{0, "user2", "v", "ok\t"}}},
        {"wrong password", {{0, "admin", "x", "err\t'authInvalPass'"}}},
        {"unknown user", {{0, "nobody", "a", "err\t'authInvalPass'"}}},
        {"name of 18 characters", {{0, "abcdefghijklmnopqr", "m", "ok\t"}}},
        {"name longer than the record's 18 characters",
         {{0, "abcdefghijklmnopqrs", "l", "err\t'authInvalPass'"}}},
        {"second administrator within 10 s",
         {{0, "admin", "a", "ok\t"}, {9, "admin2", "b", "err\t'authAlreadyIn'"}}},
        {"same administrator again within 10 s",
         {{0, "admin", "a", "ok\t"}, {5, "admin", "a", "err\t'authAlreadyIn'"}}},
        {"user while an administrator is active",
         {{0, "admin", "a", "ok\t"}, {9, "user", "u", "err\t'SessFull'"}}},
        {"administrator idle for 10 s is taken over",
         {{0, "admin", "a", "ok\t"}, {10, "admin2", "b", "ok\t"}}},
        {"user after an administrator went idle",
         {{0, "admin", "a", "ok\t"}, {10, "user", "u", "ok\t"}}},
        {"requests keep the administrator active",
         {{0, "admin", "a", "ok\t"}, {8, "-check", "", ""}, {15, "admin2", "b", "err\t'authAlreadyIn'"}}},
        {"administrator after logout",
         {{0, "admin", "a", "ok\t"}, {1, "-logout", "", ""}, {2, "admin2", "b", "ok\t"}}},
        {"administrator while a user is logged in",
         {{0, "user", "u", "ok\t"}, {20, "admin", "a", "err\t'authInvalPass'"}}},
        {"a user replaces a user", {{0, "user", "u", "ok\t"}, {1, "user2", "v", "ok\t"}}},
        {"administrator a second before the user's session expires",
         {{0, "user", "u", "ok\t"}, {1799, "admin", "a", "err\t'authInvalPass'"}}},
        {"administrator once the user's session expired, never presented again",
         {{0, "user", "u", "ok\t"}, {1800, "admin", "a", "ok\t"}}},
        {"administrator once the user's session was found expired",
         {{0, "user", "u", "ok\t"}, {1800, "-check", "", ""}, {1801, "admin", "a", "ok\t"}}},
        {"administrator after a user logged out",
         {{0, "user", "u", "ok\t"}, {1, "-logout", "", ""}, {2, "admin", "a", "ok\t"}}},
    };
    for (const Scenario& s : scenarios) {
        // Clears the record, so no scenario inherits the session of the one before.
        sessions.initSessions();
        const int64_t start = now;
        for (const Step& step : s.steps) {
            // Steps count from the start of the scenario, not from the step before.
            now = start + step.at;
            const std::string who = step.user;
            if (who == "-check") {
                // The expiry is kept, so a check in a scenario extends only the activity time or,
                // at 1800, finds the session expired and ends it.
                sessions.cgiValidateSession(token(), true);
            } else if (who == "-logout") {
                sessions.logout();
            } else {
                const std::string reply = login(step.user, step.password);
                // Finding the text at position 0 makes this a prefix comparison, needed because a
                // successful reply goes on with a random id.
                EXPECT_EQ(reply.rfind(step.reply, 0), 0u) << s.name << ": " << reply;
            }
        }
        now = start;
    }
}

// Tries the pure decision without files or a login. Flags of 1 lack bit 2 and count as nobody
// logged in. A user account gets 2 even against an active administrator, because `createSession`
// makes that check later.
TEST(LoginAdmission, StoredSessionAgainstTheAccount) {
    // The row with activity 5005 needs this value: at second 5000 the administrator is still
    // inside the activity window, yet the session has expired, so the answer is 6 and not -2.
    constexpr int64_t kExpiry = 5000;
    struct Case {
        const char* what;
        uint32_t storedFlags;
        int64_t activity;
        bool administrator;
        int64_t now;
        int admission;
    } cases[] = {
        {"user account, whatever is stored", 7, 3210, false, 3209, 2},
        {"administrator, nobody logged in", 0, 3210, true, 3209, 6},
        {"administrator, session ended", 1, 3210, true, 3209, 6},
        {"administrator, another administrator active", 7, 3210, true, 3209, -2},
        {"administrator, the other administrator silent for 10 s", 7, 3210, true, 3210, 6},
        {"administrator, the other administrator's session expired", 7, 5005, true, 5000, 6},
        {"administrator, a user's session", 3, 3210, true, 4999, -1},
        {"administrator, a user's session expired", 3, 3210, true, 5000, 6},
    };
    for (const Case& c : cases) {
        WebSession stored;
        stored.flags = c.storedFlags;
        stored.expiry = kExpiry;
        stored.activity = c.activity;
        EXPECT_EQ(loginAdmission(stored, c.administrator, c.now), c.admission) << c.what;
    }
}

TEST_F(SessionTest, LoginReplyCarriesIdFlagsAndPermissions) {
    const std::string reply = login("admin", "a");
    // This refers to the live record and is no copy. The administrator's values must be compared
    // before the user's login below replaces them.
    const WebSession& s = sessions.session();
    ASSERT_EQ(s.sid.size(), 32u);
    for (char c : s.sid) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_EQ(reply, "ok\t" + s.sid + "\t0\t7\t11");
    EXPECT_EQ(login("user", "u").substr(0, 3), "err");
    // Exactly the activity window: the user refused a line earlier is now admitted, and the
    // session changes from 7 and 11 to 3 and 1.
    now += 10;
    const std::string userReply = login("user", "u");
    EXPECT_EQ(userReply, "ok\t" + sessions.session().sid + "\t0\t3\t1");
    EXPECT_EQ(sessions.session().username, "user");
}

TEST_F(SessionTest, MalformedLoginTokens) {
    // Starts as true so that the check below proves a refused login sets it to false and does not
    // merely leave it alone.
    bool started = true;
    EXPECT_EQ(sessions.login("x=admin", "knw=a", started), "err\t authAlreadyIn");
    EXPECT_FALSE(started);
    EXPECT_EQ(sessions.login("usr=admin", "pw=a", started), "err\t'authInvalPass'");
    EXPECT_EQ(table(), "");
}

// A token without an id after "ses=" counts as no session, while an id that does not match is
// wrong, even when nobody has logged in yet.
TEST_F(SessionTest, SessionCheck) {
    EXPECT_EQ(sessions.cgiValidateSession("ses=", true), kSessionNone);
    EXPECT_EQ(sessions.cgiValidateSession("", true), kSessionNone);
    EXPECT_EQ(sessions.cgiValidateSession("CMD=x", true), kSessionNone);
    EXPECT_EQ(sessions.cgiValidateSession("ses=abc", true), kSessionWrong);  // no session yet
    login("user", "u");
    const std::string good = token();
    std::string bad = good;
    // Picks a letter that differs from the present one, so the id keeps its length and is wrong in
    // the last character only.
    bad.back() = bad.back() == 'a' ? 'b' : 'a';
    EXPECT_EQ(sessions.cgiValidateSession(bad, true), kSessionWrong);
    // A correct beginning is not enough; the whole id has to match.
    EXPECT_EQ(sessions.cgiValidateSession(good.substr(0, 20), true), kSessionWrong);
    EXPECT_EQ(sessions.cgiValidateSession(good, true), kSessionValid);
    sessions.logout();
    // The old id is still known, but no longer logged in.
    EXPECT_EQ(sessions.cgiValidateSession(good, true), kSessionValid);
    EXPECT_FALSE(sessions.isLoggedIn());
    // Logout keeps the expiry time, so the old id turns from valid but not logged in to expired
    // once the 1800 s are over.
    now += kSessionLifetimeS;
    EXPECT_EQ(sessions.cgiValidateSession(good, true), kSessionExpired);
}

TEST_F(SessionTest, TableAfterLoginRenewalExpiryAndLogout) {
    EXPECT_EQ(table(), "");
    // A copy left by an earlier crash, readable by all: its mode must not carry over.
    writeFile(files.tableFile + ".tmp", "stale");
    std::filesystem::permissions(files.tableFile + ".tmp", std::filesystem::perms(0644));
    login("admin", "a");
    const std::string line = sessions.session().sid + ":7:11\n";
    EXPECT_EQ(table(), line);
    struct stat st{};
    ASSERT_EQ(stat(files.tableFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Renewed 1000 s after login: alive until 1000 + 1800 s.
    now += 1000;
    // With the file gone, the next comparison can succeed only if the renewal writes the table;
    // the line itself would be the same as before.
    std::filesystem::remove(files.tableFile);
    EXPECT_EQ(sessions.cgiValidateSession(token(), false), kSessionValid);
    EXPECT_EQ(table(), line);  // rewritten at the renewal
    // The renewal at 1000 moved the expiry to 2800. This is second 2799, the last valid one, and
    // the step below reaches 2800.
    now += 1799;
    EXPECT_EQ(sessions.cgiValidateSession(token(), true), kSessionValid);
    EXPECT_EQ(table(), line);
    now += 1;
    EXPECT_EQ(sessions.cgiValidateSession(token(), true), kSessionExpired);
    EXPECT_EQ(table(), "");
    EXPECT_EQ(sessions.session().flags, 0u);

    now += 1;
    login("user", "u");
    EXPECT_EQ(table(), sessions.session().sid + ":3:1\n");
    sessions.logout();
    EXPECT_EQ(table(), "");
}

TEST_F(SessionTest, ABusySessionStillEndsWithoutRenewal) {
    login("user", "u");
    // Seventeen checks bring the clock to 1700 with the session still valid; the next one lands on
    // 1800. Each asks to keep the expiry, so steady traffic alone does not prolong a session.
    for (int i = 0; i < 17; ++i) {
        now += 100;
        ASSERT_EQ(sessions.cgiValidateSession(token(), true), kSessionValid);
    }
    now += 100;
    EXPECT_EQ(sessions.cgiValidateSession(token(), true), kSessionExpired);
}

TEST_F(SessionTest, RestartForgetsTheSessionAndEmptiesTheTable) {
    login("admin", "a");
    // A second call on the same object stands for a restart. It finds the log begun by the
    // fixture's call and moves it to sess.bak.
    sessions.initSessions();
    EXPECT_EQ(table(), "");
    EXPECT_EQ(sessions.session().sid, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("sess.bak")));
}

// One name is the beginning of the other, so a search for "admin" that did not stop at the colon
// could change the wrong line.
TEST_F(SessionTest, OwnPasswordChangeOfAdminLeavesAdmin2Untouched) {
    LogFile log;
    log.open(dir.file("FCGI.log"), "a+");
    login("admin", "a");
    // Three refusals: a wrong old password, no new password, and a third part. The marker file
    // must stay as it was after all of them.
    EXPECT_EQ(sessions.changePassword("wrong;new1", log), "'err'\t");
    EXPECT_EQ(sessions.changePassword("a", log), "'err'\t");
    EXPECT_EQ(sessions.changePassword("a;new1;x", log), "'err'\t");
    EXPECT_EQ(readFile(files.markerFile), "PWD_ADMIN\nPWD_USER\nPWD_FTP\n");
    EXPECT_EQ(sessions.changePassword("a;new1", log), "'ok'");

    const std::string users = readFile(files.userFile);
    // The line breaks on both sides make this a match of the whole line, still with its plain
    // password.
    EXPECT_NE(users.find("\nadmin2:b:0\n"), std::string::npos);
    EXPECT_NE(users.find("# users\n"), std::string::npos);
    std::string line;
    ASSERT_EQ(findConfigLine(files.userFile, "admin", line), 0);
    // "$y$" is the prefix of a yescrypt hash, so the plain password has been replaced by a hashed
    // one, while the closing ":0" shows the account kept its kind.
    EXPECT_EQ(line.rfind("admin:$y$", 0), 0u);
    EXPECT_EQ(line.substr(line.size() - 2), ":0");
    EXPECT_EQ(readFile(files.markerFile), "PWD_ADMIN:1\nPWD_USER\nPWD_FTP\n");

    sessions.logout();
    // The old password must fail before the new one is tried; once `admin` is in, a refusal could
    // also come from the active session.
    EXPECT_EQ(login("admin", "a"), "err\t'authInvalPass'");
    EXPECT_EQ(login("admin", "new1").substr(0, 3), "ok\t");
    EXPECT_EQ(login("admin2", "b"), "err\t'authAlreadyIn'");  // admin is active

    // Nothing secret reaches the logs.
    log.close();
    for (const char* name : {"FCGI.log", "sess.log"}) {
        const std::string text = readFile(dir.file(name));
        EXPECT_EQ(text.find("new1"), std::string::npos) << name;
        EXPECT_EQ(text.find(sessions.session().sid), std::string::npos) << name;
        // "admin:" is how the account's line in the user file begins, so finding it would mean
        // that the line with its password field was logged.
        EXPECT_EQ(text.find("admin:"), std::string::npos) << name;
    }
    EXPECT_NE(readFile(dir.file("FCGI.log")).find("User aus Table2: admin\n"), std::string::npos);
}

TEST_F(SessionTest, PasswordResetByAnAdministrator) {
    login("admin", "a");
    // Repeats that differ, a missing repeat and an unknown user get the same answer, and none of
    // them marks a password as changed.
    EXPECT_EQ(sessions.resetPassword("user;n1;n2"), "'err\t'");
    EXPECT_EQ(sessions.resetPassword("user;n1"), "'err\t'");
    EXPECT_EQ(sessions.resetPassword("ghost;n1;n1"), "'err\t'");
    EXPECT_EQ(readFile(files.markerFile), "PWD_ADMIN\nPWD_USER\nPWD_FTP\n");
    EXPECT_EQ(sessions.resetPassword("user;n1;n1"), "ok");
    EXPECT_EQ(readFile(files.markerFile), "PWD_ADMIN\nPWD_USER:1\nPWD_FTP\n");
    std::string line;
    ASSERT_EQ(findConfigLine(files.userFile, "user", line), 0);
    // The line is "user:" + hash + ":1". Skipping 5 characters and taking 7 fewer than the whole
    // leaves the hash.
    EXPECT_TRUE(passwordMatches(line.substr(5, line.size() - 7), "n1"));
    EXPECT_EQ(line.substr(line.size() - 2), ":1");
}

// Links at the names the copies once had are no copies of this run's:
// neither followed nor removed.
TEST_F(SessionTest, LinksBesideTheTableAndTheUserFileAreLeftAsTheyAre) {
    LogFile log;
    const std::string victim = dir.file("victim");
    writeFile(victim, "kept\n");
    const std::vector<std::string> links = {files.tableFile + ".tmp", files.userFile + ".tmp",
                                            files.markerFile + ".tmp"};
    for (const auto& link : links) std::filesystem::create_symlink(victim, link);
    // Login and logout rewrite the table, and the password change rewrites the user file and the
    // marker file, so each of the three is replaced while a link lies beside it.
    login("user", "u");
    EXPECT_EQ(sessions.changePassword("u;new1", log), "'ok'");
    sessions.logout();
    for (const auto& link : links) {
        ASSERT_TRUE(std::filesystem::is_symlink(link)) << link;
        EXPECT_EQ(std::filesystem::read_symlink(link), victim);
    }
    EXPECT_EQ(readFile(victim), "kept\n");
    std::string line;
    ASSERT_EQ(findConfigLine(files.userFile, "user", line), 0);
    EXPECT_EQ(line.rfind("user:$y$", 0), 0u);
}

TEST_F(SessionTest, UnwritableUserFileKeepsTheFileAndAnswersTheFailureWord) {
    LogFile log;
    login("user", "u");
    const std::string before = readFile(files.userFile);
    std::string answer;
    {
        // The limit covers the whole process, so the inner block lifts it before the results are
        // read and reported. The old password given is correct, which leaves the failed write as
        // the reason for the refusal.
        const NoFileGrows full;
        answer = sessions.changePassword("u;zz", log);
    }
    EXPECT_EQ(answer, "'err'\t");
    EXPECT_EQ(readFile(files.userFile), before);
}

TEST_F(SessionTest, AnEndedSessionIsUnpublishedEvenWhenTheCopyCannotBeWritten) {
    // A table whose path leaves no room for the name of a copy beside it
    // (the longest path is 4095 bytes): the table is read and emptied in place.
    std::string folder = dir.path();
    while (folder.size() + 201 < 4060) folder += "/" + std::string(200, 'd');
    // The loop stops with the folder at 3859 to 4059 characters. The file name then fills the path
    // to 4085 and is 25 to 225 characters long, within the usual limit of 255 for one name.
    std::filesystem::create_directories(folder);
    SessionFiles deep = files;
    deep.tableFile = folder + "/" + std::string(4085 - folder.size() - 1, 't');
    WebSessions ending(deep, [this] { return now; });
    ending.initSessions();
    bool started = false;
    ASSERT_EQ(ending.login("usr=admin", "knw=a", started).substr(0, 3), "ok\t");
    // Puts the session's line there by hand, so that logout has something to remove even if the
    // login found no room to publish it.
    writeFile(deep.tableFile, ending.session().sid + ":7:11\n");
    ending.logout();
    EXPECT_EQ(readFile(deep.tableFile), "");
}

// A Frontgate that the web server stopped may end after its successor has
// started and logged in: its ended session leaves the successor's line.
TEST_F(SessionTest, AnEndingPredecessorLeavesTheSuccessorsSession) {
    struct Case { const char* name; bool loggedOut; };
    // In the first case the logout further down meets a session that has already ended, in the
    // second one that is still logged in. Neither may touch a line that is not its own.
    for (const Case c : {Case{"logged out before", true}, Case{"still logged in", false}}) {
        sessions.initSessions();
        login("admin", "a");
        if (c.loggedOut) sessions.logout();
        WebSessions successor(files, [this] { return now; });
        successor.initSessions();
        bool started = false;
        ASSERT_EQ(successor.login("usr=admin2", "knw=b", started).substr(0, 3), "ok\t") << c.name;
        const std::string line = successor.session().sid + ":7:11\n";
        sessions.logout();  // the end of the predecessor's request loop
        EXPECT_EQ(table(), line) << c.name;
        // Reaches the other way a session ends: the predecessor's old id is now found expired, and
        // that must not empty the table either.
        now += kSessionLifetimeS;
        EXPECT_EQ(sessions.cgiValidateSession(token(), true), kSessionExpired) << c.name;
        EXPECT_EQ(table(), line) << c.name;
        // The line belongs to this session, so its own logout does empty the table.
        successor.logout();
        EXPECT_EQ(table(), "") << c.name;
    }
}
