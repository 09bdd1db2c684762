// The Emittra program as its callers run it: real processes on real
// database files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/process.h"
#include "common/text_error.h"
#include "configdb/config_database.h"
#include "export/tests/export_fixture.h"

namespace {

// Node 100 has two entries per device, so indexes 0 and 1 belong to device 0 and index 2 to device
// 1. The two labelFormat rows differ in their last column: the one with 1 is left out of the
// export, the one with 7 is written. The value 'two lines' holds a real line feed, and the doubled
// quotes are SQL's way of writing one.
const char* const kRowsSql = R"(
INSERT INTO dataItems VALUES (10, 0, 'timeZone', '1', NULL, 0);
INSERT INTO dataItems VALUES (100, 0, 'label', 'zero', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'k<&>', 'two
lines', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'label', 'a<b & c>d "q" ''a''', NULL, 0);
INSERT INTO dataItems VALUES (100, 1, 'labelFormat', '7', NULL, 7);
INSERT INTO dataItems VALUES (100, 1, 'labelFormat', '8', NULL, 1);
INSERT INTO dataItems VALUES (100, 2, 'label', 'device 1', NULL, 0);
INSERT INTO dataItems VALUES (101, 0, 'deviceType', '32870', NULL, 0);
)";

// Used mostly to show that a file is absent; opening for reading does not create it.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Nothing is added to the arguments here, so a test that needs the database names it with -c.
// Without that the program would look in its default place, not in the test directory.
class EmittraProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        createTestDatabase(dir_.file("ZelConfig.db"), std::string(kSmallTreeSql) + kRowsSql);
    }
    EmittraRun run(const std::vector<std::string>& args) { return runEmittraProgram(args, dir_.path()); }
    std::string file(const std::string& name) { return readFile(dir_.file(name)); }

    TempDirectory dir_;
};

// The list covers an empty command line, a keyword that is not accepted, missing arguments, an
// unknown option and a lower-case keyword. In the last entry the first action is valid and only
// the second is wrong, which shows that the whole line is checked before anything runs.
TEST_F(EmittraProgramTest, RejectedCommandLinesPrintTheUsageAndRunNothing) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-x", "DISPLAY", "a.xml"}, {"-x", "ALL"}, {"-w", "0"}, {"-q"},
             {"-x", "SYSTEM", "a.xml", "-x", "all", "b.xml"}}) {
        const EmittraRun r = run(args);
        EXPECT_EQ(r.exitCode, 255);
        // A result of 0 from rfind with start 0 means that the output begins with this text. The
        // runner passes EMITTRA_PROGRAM as the program name, and the usage repeats it. The usage
        // goes to standard output, so standard error stays empty.
        EXPECT_EQ(r.out.rfind(std::string(EMITTRA_PROGRAM) + ", v1.02.00\nUsage: ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(exists(dir_.file("a.xml"))) << "nothing runs, not even the first action";
    }
    // There is no other.db in the directory, yet the run succeeds: a setting without an action
    // does not open the database.
    const EmittraRun settingsOnly = run({"-c", "other.db"});
    EXPECT_EQ(settingsOnly.exitCode, 0);
    EXPECT_EQ(settingsOnly.out, "");
}

TEST_F(EmittraProgramTest, ExactBytesOfADeviceExport) {
    // Device 0 covers the button indexes 0 and 1 and the configuration index 0, so neither the row
    // 'device 1' at index 2 nor the system nodes may appear.
    const EmittraRun r = run({"-c", "ZelConfig.db", "-x", "0", "d0.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Export to: d0.xml\n");
    // The date is the one part that changes between runs. withoutDate gives an empty text if the
    // date line is malformed, so that fails here as well. The single line feed inside the stored
    // value comes out as CR LF like the other line ends, and quotes stay unescaped in element
    // text.
    EXPECT_EQ(withoutDate(file("d0.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<!--DATE-->\r\n"
              "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" type=\"ZEL_2020\" "
              "xsi:noNamespaceSchemaLocation=\"ZELConfigParameter_v200.xsd\">\r\n"
              "   <SchemaVersion>v2.00.00</SchemaVersion>\r\n"
              "      <node name= \"buttons\" path=\"/devices/buttons\">\r\n"
              "         <struct listIndex= \"0\">\r\n"
              "            <key-value-pair>\r\n"
              "               <key>label</key>\r\n"
              "               <value>zero</value>\r\n"
              "            </key-value-pair>\r\n"
              "         </struct>\r\n"
              "         <struct listIndex= \"1\">\r\n"
              "            <key-value-pair>\r\n"
              "               <key>k&lt;&amp;&gt;</key>\r\n"
              "               <value>two\r\nlines</value>\r\n"
              "            </key-value-pair>\r\n"
              "            <key-value-pair>\r\n"
              "               <key>label</key>\r\n"
              "               <value>a&lt;b &amp; c&gt;d \"q\" 'a'</value>\r\n"
              "            </key-value-pair>\r\n"
              "            <key-value-pair>\r\n"
              "               <key>labelFormat</key>\r\n"
              "               <value>7</value>\r\n"
              "            </key-value-pair>\r\n"
              "         </struct>\r\n"
              "      </node>\r\n"
              "      <node name= \"deviceConfigurations\" path=\"/devices/deviceConfigurations\">\r\n"
              "         <struct listIndex= \"0\">\r\n"
              "            <key-value-pair>\r\n"
              "               <key>deviceType</key>\r\n"
              "               <value>32870</value>\r\n"
              "            </key-value-pair>\r\n"
              "         </struct>\r\n"
              "      </node>\r\n"
              "</Config>\r\n");
}

TEST_F(EmittraProgramTest, SettingsApplyBeforeTheActionsAndActionsRunInOrder) {
    // This database holds one row, with a value that ZelConfig.db lacks, so the export shows which
    // file was read.
    createTestDatabase(dir_.file("other.db"), std::string(kSmallTreeSql) +
                                                  "INSERT INTO dataItems VALUES (10, 0, 'timeZone', 'other', NULL, 0);");
    // -c given twice, the second after the actions: the second file is read.
    const EmittraRun r = run({"-c", "missing.db", "-x", "SYSTEM", "a.xml", "-x", "1", "b.xml",
                              "-c", "other.db"});
    // Had the first -c been used, or the actions run before the last setting was seen, the run
    // would have failed on missing.db.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Export to: a.xml\nExport to: b.xml\n");
    EXPECT_NE(file("a.xml").find("<value>other</value>"), std::string::npos);
    // other.db has no rows for the buttons, but the node is still written.
    EXPECT_NE(file("b.xml").find("<node name= \"buttons\""), std::string::npos);
}

TEST_F(EmittraProgramTest, FailuresEndWithOneLineAndExitCode255) {
    const EmittraRun missing = run({"-c", "missing.db", "-x", "SYSTEM", "a.xml"});
    EXPECT_EQ(missing.exitCode, 255);
    // The database is opened before the action announces itself, so there is no "Export to" line.
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "exception: Error open DB missing.db unable to open database file\n");
    EXPECT_FALSE(exists(dir_.file("a.xml")));
    EXPECT_FALSE(exists(dir_.file("missing.db"))) << "no database file is created";

    // An output that cannot be created loses nothing silently; the action
    // before it keeps its file and the one after it does not run.
    const EmittraRun unwritable = run({"-c", "ZelConfig.db", "-x", "SYSTEM", "a.xml", "-x", "SYSTEM",
                                       "no/such/dir/b.xml", "-x", "SYSTEM", "c.xml"});
    EXPECT_EQ(unwritable.exitCode, 255);
    // The line for the second action appears although its file cannot be created: the action is
    // announced before the output is opened. Nothing is printed for the third one.
    EXPECT_EQ(unwritable.out, "Export to: a.xml\nExport to: no/such/dir/b.xml\n");
    EXPECT_EQ(unwritable.err, "cannot write no/such/dir/b.xml: No such file or directory\n");
    EXPECT_TRUE(exists(dir_.file("a.xml")));
    EXPECT_FALSE(exists(dir_.file("c.xml")));

    // SQLite accepts a file of zero bytes as an empty database, so opening it succeeds and the
    // failure has to come from the check of the schema version.
    std::ofstream(dir_.file("empty.db")).close();
    const EmittraRun empty = run({"-c", "empty.db", "-x", "SYSTEM", "a2.xml"});
    EXPECT_EQ(empty.exitCode, 255);
    EXPECT_EQ(empty.err, "exception: Not a valid SQLiteDB 'empty.db', schema_version=0\n");
}

// Another process holds the write lock for a second: Emittra waits for it
// (its busy time-out is 30 s) where a program with 2 ms fails at once.
TEST_F(EmittraProgramTest, ALockHeldForASecondIsWaitedFor) {
    const std::string db = dir_.file("ZelConfig.db");
    ProcessSpec holderSpec({CONFIGDB_LOCK_HOLDER, db, dir_.file("locked")});
    const pid_t holder = startProcess(holderSpec);
    ASSERT_GT(holder, 0);
    // Waits up to 1000 * 10 ms, that is 10 seconds, for the marker file of the lock holder.
    // Without this the program could run before the lock is taken and the test would prove
    // nothing.
    for (int i = 0; i < 1000 && !exists(dir_.file("locked")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(dir_.file("locked")));

    // A connection with the short time-out shows that the lock is really held at this moment.
    ConfigDatabase impatient(kIngestraProfile);
    try {
        impatient.openDatabase(db);
        // ADD_FAILURE records the failure and goes on, where FAIL would return at once and skip
        // the code below that stops the holder.
        ADD_FAILURE() << "a 2 ms program opened a locked database";
    } catch (const TextError& e) {
        EXPECT_NE(e.message().find("database is locked"), std::string::npos) << e.message();
    }

    // The release needs its own thread, because the run below blocks this one until the program
    // has ended.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stopChild(holder);
    });
    const EmittraRun r = run({"-c", "ZelConfig.db", "-x", "SYSTEM", "a.xml"});
    // Joined before the checks: a thread object that is destroyed while still joinable terminates
    // the process.
    release.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(file("a.xml").find("<key>timeZone</key>"), std::string::npos);
}

}  // namespace
