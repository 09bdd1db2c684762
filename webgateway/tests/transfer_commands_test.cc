// The transfer commands' decisions, and RenaDevCfg on real files: the device
// file is never lost, whatever step fails.
#include "webgateway/transfer_commands.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace {

// A body with a plain session field ahead of the file part, so an upload has to pass over the
// field to reach `content`.
std::string cidUpload(const std::string& content) {
    return "------B\r\nContent-Disposition: form-data; name=\"s\"\r\n\r\nses=x\r\n"
           "------B\r\nContent-Disposition: form-data; name=\"SERVER_CID\"; filename=\"a.cid\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n------B--\r\n";
}

// GoogleTest builds a new fixture for each test. Within one test the paths, sessions, log and
// commands persist across calls, which lets a rename find what an earlier upload left on disk.
class TransferTest : public ::testing::Test {
protected:
    TransferTest()
        : paths(GatewayPaths::under(dir.path())),
          sessions(SessionFiles{dir.file("usr.cfg"), dir.file("m"), dir.file("t"), dir.file("sess.log")},
                   [] { return int64_t{0}; }) {
        std::filesystem::create_directories(dir.path() + "/KVO/cfg");
        std::filesystem::create_directories(dir.path() + "/KVO/tmp");
    }

    // Takes the command as a member pointer, so commands of this signature share one path: parse
    // the body into tokens, start with an empty response, return what the command wrote.
    std::string run(void (TransferCommands::*command)(TransferContext&), const std::string& body) {
        RequestTokens tokens = parseRequestBody(body);
        std::string response;
        TransferContext c{paths, sessions, log, tokens, response};
        (commands.*command)(c);
        return response;
    }
    std::string upload(const std::string& body) {
        // The tokens stay empty because upload() gets the raw multipart body as its own argument.
        RequestTokens tokens;
        std::string response;
        TransferContext c{paths, sessions, log, tokens, response};
        commands.upload(c, body);
        return response;
    }
    // The digit travels inside quotes, as in CMD=RenaDevCfg?p1="2".
    std::string rename(const std::string& digit) {
        return run(&TransferCommands::renameDeviceFile, "ses=x&CMD=RenaDevCfg?p1=\"" + digit + "\"");
    }
    std::string cfg(const std::string& name) const { return paths.cfgDir + "/" + name; }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // Must stay the first member: paths and sessions are initialised from it, and members are
    // built in the order of declaration. It is also destroyed last, after the log.
    TempDirectory dir;
    GatewayPaths paths;
    WebSessions sessions;
    LogFile log;
    TransferCommands commands;
};

}  // namespace

// The first three characters after the last dot decide, in lower case only. "a.b.ucf2" is
// therefore "ucf", while "a.pcf.zip" is looked up as "zip" and has no kind.
TEST(TransferDecisions, UploadKindFromTheExtension) {
    struct Case { const char* name; const char* kind; };
    const Case cases[] = {
        {"a.pcf", "pcf"}, {"a.ucf", "ucf"}, {"a.pcfx", "pcf"}, {"a.b.ucf2", "ucf"}, {"x.ucf.pcf", "pcf"},
        {"a.PCF", ""}, {"a.pc", ""}, {"pcf", ""}, {"a.pcf.zip", ""}, {"", ""}, {"a.", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(uploadKind(c.name), c.kind) << c.name;
}

// The same status reads differently in the two replies: 0 is success only for the import, and 1
// has a word of its own only for the check. A status without a word is put into the fileUnexpErr
// text as a number, negative ones included.
TEST(TransferDecisions, ReplyWords) {
    struct Case { int status; const char* check; const char* import; };
    const Case cases[] = {
        {0, "'fileUnexpErr'0'", "'fileImportOk'"},
        {1, "'fileNoXml'", "'fileUnexpErr'1'"},
        {2, "'fileEmpty'", "'importConfigInvalid'"},
        {3, "'fileHeadWrong'", "'configDatabaseError'"},
        {4, "'fileWrongType'", "'importSystemConfigError'"},
        {5, "'fileWrongPara'", "'importDeviceConfigError'"},
        {6, "'fileStartErr'", "'fileUnexpErr'6'"},
        {9, "'fileParaErr'", "'fileUnexpErr'9'"},
        {10, "'fileParaErr'", "'fileUnexpErr'10'"},
        {20, "'fileUnexpErr'20'", "'fileUnexpErr'20'"},
        {22, "'fileUnexpErr'22'", "'fileUnexpErr'22'"},
        {-1, "'fileUnexpErr'-1'", "'fileUnexpErr'-1'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uploadCheckReply(c.status), c.check) << c.status;
        EXPECT_EQ(projectImportReply(c.status), c.import) << c.status;
    }
}

// Only the characters are judged, not the meaning: "abc" and a device number of eleven digits
// pass, and so does the empty string. Upper case, blanks, quotes, '-', '<' and bytes outside ASCII
// are refused.
TEST(TransferDecisions, ImportStringCharacters) {
    for (const char* ok : {"", "sys;cid;dev=0>0o;dev=1>2k", "sysdev=0>0o", "abc", "dev=99999999999>0o"})
        EXPECT_TRUE(importStringAllowed(ok)) << ok;
    for (const char* bad : {"sys dev", "SYS", "dev=0>0o\"", "a&b", "sys;-p", "dev=0<0o", "\xc3\xa4", "a\nb"})
        EXPECT_FALSE(importStringAllowed(bad)) << bad;
}

TEST_F(TransferTest, RenameMovesTheLastUploadAndKeepsTheOldFile) {
    writeFile(cfg("device2.xml"), "old device 2");
    writeFile(cfg("device2.bak"), "older");
    EXPECT_EQ(rename("2"), "err\t cgiErrWri");  // nothing uploaded yet
    EXPECT_EQ(readFile(cfg("device2.xml")), "old device 2");

    EXPECT_EQ(upload(cidUpload("<new/>")), "ok\t'fileImportOk'");
    // Only 0 to 3 name a device file. A refused digit must leave the upload in place, or the
    // rename to "2" that follows would have nothing to move.
    for (const char* other : {"4", "", "x", "-1"}) EXPECT_EQ(rename(other), "err\t cgiErrWri") << other;
    EXPECT_EQ(rename("2"), "ok\t");
    EXPECT_EQ(readFile(cfg("device2.xml")), "<new/>");
    // The replaced file becomes the new backup and pushes out the "older" one.
    EXPECT_EQ(readFile(cfg("device2.bak")), "old device 2");
    EXPECT_FALSE(exists(paths.uploadFile));
    // The upload is used up: a second rename has nothing to move.
    EXPECT_EQ(rename("2"), "err\t cgiErrWri");
    EXPECT_EQ(readFile(cfg("device2.xml")), "<new/>");
}

TEST_F(TransferTest, RenameNamesEachDeviceFile) {
    struct Case { const char* digit; const char* file; const char* backup; };
    // Device 0 has no number in its file name, and text after the digit is ignored: "1x" means
    // device1.xml.
    const Case cases[] = {{"0", "device.xml", "device.bak"}, {"1x", "device1.xml", "device1.bak"},
                          {"3", "device3.xml", "device3.bak"}};
    for (const Case& c : cases) {
        writeFile(cfg(c.file), "old");
        // The uploaded content is the target's own name, so a move to the wrong device file shows
        // up in the comparison.
        EXPECT_EQ(upload(cidUpload(c.file)), "ok\t'fileImportOk'");
        EXPECT_EQ(rename(c.digit), "ok\t") << c.digit;
        EXPECT_EQ(readFile(cfg(c.file)), c.file);
        EXPECT_EQ(readFile(cfg(c.backup)), "old");
    }
}

// With no device1.xml to set aside, the existing .bak must be neither overwritten nor removed.
TEST_F(TransferTest, RenameWithoutAnEarlierFileKeepsTheBackup) {
    writeFile(cfg("device1.bak"), "the only backup");
    upload(cidUpload("new"));
    EXPECT_EQ(rename("1"), "ok\t");
    EXPECT_EQ(readFile(cfg("device1.xml")), "new");
    EXPECT_EQ(readFile(cfg("device1.bak")), "the only backup");
}

// The upload lies on another file system than KVO/cfg, so the last rename
// fails: the device file must come back from its .bak.
TEST_F(TransferTest, RenameRestoresTheFileWhenTheLastStepFails) {
    // rename() cannot move a file between file systems, and that is the failure wanted here. With
    // equal st_dev values it would succeed and the test would prove nothing, so it is skipped.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system";
    char pattern[] = "/dev/shm/upload_XXXXXX";
    const std::string elsewhere = mkdtemp(pattern);
    // Set before the upload, because upload and rename each build their context from `paths` at
    // the time of the call.
    paths.uploadFile = elsewhere + "/fileupload.tmp";
    writeFile(cfg("device.xml"), "keep me");
    writeFile(cfg("device.bak"), "older");
    EXPECT_EQ(upload(cidUpload("new")), "ok\t'fileImportOk'");
    EXPECT_EQ(rename("0"), "err\t cgiErrWri");
    EXPECT_EQ(readFile(cfg("device.xml")), "keep me");
    // The failed rename does not use up the upload.
    EXPECT_TRUE(exists(paths.uploadFile));
    // This directory lies outside `dir`, so the fixture does not remove it.
    std::filesystem::remove_all(elsewhere);
}

// A body that breaks off leaves no upload behind: neither a partial file
// nor the previous upload, which is no longer the last one.
TEST_F(TransferTest, ABrokenUploadLeavesNoFile) {
    EXPECT_EQ(upload(cidUpload("first")), "ok\t'fileImportOk'");
    const std::string broken = cidUpload(std::string(40000, 'x'));
    // The three bytes cut off are "-\r\n". The body then stops at "------B-", with the file
    // content complete but the closing line unfinished.
    EXPECT_EQ(upload(broken.substr(0, broken.size() - 3)), "'fileEmpty'");
    EXPECT_FALSE(exists(paths.uploadFile));
    EXPECT_FALSE(exists(paths.uploadFile + ".part"));
    EXPECT_EQ(rename("0"), "err\t cgiErrWri");
    // A complete body with an empty file gets the same reply as a broken one and also leaves no
    // file.
    EXPECT_EQ(upload(cidUpload("")), "'fileEmpty'");
    EXPECT_FALSE(exists(paths.uploadFile));
}

// Every byte of the file part reaches fileupload.tmp as it was sent.
TEST_F(TransferTest, UploadKeepsTheBytes) {
    // The explicit length keeps the NUL in the middle from ending the string. The literal has nine
    // characters, so the tenth byte is its terminating NUL and the content ends in "\r\0".
    const std::string bytes("%2B+\r\n\0\xff\r", 10);
    EXPECT_EQ(upload(cidUpload(bytes)), "ok\t'fileImportOk'");
    EXPECT_TRUE(readFile(paths.uploadFile) == bytes);
}

// Where not even the upload's temporary file can be made, the reply is the
// HTML header alone (nothing is added here) and FCGI.log says why; nothing
// counts as uploaded.
TEST_F(TransferTest, AnUploadFileThatCannotBeCreatedGetsTheHeaderAlone) {
    ASSERT_TRUE(log.open(dir.file("FCGI.log"), "a+"));
    // Without its directory the temporary file cannot be created, even when the tests run as root,
    // whom file permissions would not stop.
    std::filesystem::remove_all(dir.path() + "/KVO/tmp");
    EXPECT_EQ(upload(cidUpload("x")), "");
    // Closed first so that buffered text is in the file before it is read back.
    log.close();
    EXPECT_EQ(readFile(dir.file("FCGI.log")).rfind("openfail: ", 0), 0u);
    EXPECT_EQ(rename("0"), "err\t cgiErrWri");
}
