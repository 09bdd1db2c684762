// Statements kept with an open connection (the programs that run the same
// few texts for every value): prepared once while the connection is open,
// finalized with it, so that a close lets go of the file as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "configdb/statement.h"
#include "configdb/tests/fixture.h"

namespace {

const char* const kTimeZoneSql = "INSERT INTO dataItems VALUES (102, 0, 'timeZone', 'first', NULL, 0);";
const char* const kOtherFileSql =
    "INSERT INTO nodes VALUES (502, '/system/time', 'time', 1, 0, 0, 1, 0, '14', 'time');"
    "INSERT INTO dataItems VALUES (502, 0, 'timeZone', 'second', NULL, 0);";

TEST(KeptStatementsTest, PreparedOnceWhileOpenAndFinalizedAtClose) {
    const struct {
        const char* program;
        DatabaseProfile profile;
    } profiles[] = {{"Ingestra", kIngestraProfile}, {"Emittra", kEmittraProfile}, {"Lineward", kLinewardProfile}};
    for (const auto& p : profiles) {
        TempDirectory dir;
        const std::string path = dir.file("ZelConfig.db"), replacement = dir.file("replacement.db");
        createTestDatabase(path, std::string(kNodesSql) + kTimeZoneSql);
        ConfigDatabase db(p.profile);
        db.openDatabase(path);
        auto reads = [&] {
            EXPECT_EQ(db.getValue(db.getNodeId("/system/time"), "0", "timeZone", "-none-"), "first") << p.program;
            db.setValue("102", "0", "timeZone", "first", kStatePending);
        };
        reads();  // the first pending write inserts, the later ones update
        reads();
        const int prepared = statementCount(db.connection());
        for (int n = 0; n < 3; ++n) reads();
        EXPECT_EQ(statementCount(db.connection()), prepared) << p.program << ": prepared again";
        {
            // A text in use elsewhere gets a statement of its own.
            Statement outer(db, "select value from dataItems;", "SQL error: ");
            Statement inner(db, "select value from dataItems;", "SQL error: ");
            EXPECT_NE(outer.handle(), inner.handle()) << p.program;
            EXPECT_TRUE(outer.next());
            EXPECT_TRUE(inner.next());
        }

        // The kept statements hold no lock; closing finalizes them.
        EXPECT_TRUE(exclusiveLockFree(path)) << p.program;
        db.closeDatabase();
        EXPECT_TRUE(exclusiveLockFree(path)) << p.program;

        // A caller's statement may outlive the close (the connection goes
        // when the statement does).
        db.openDatabase(path);
        auto reading = std::make_unique<Statement>(db, "select value from dataItems;", "SQL error: ");
        reading->next();
        db.closeDatabase();
        reading.reset();
        EXPECT_TRUE(exclusiveLockFree(path)) << p.program;

        // Nothing of the closed connection serves the next open.
        createTestDatabase(replacement, kOtherFileSql);
        ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
        db.openDatabase(path);
        EXPECT_EQ(db.getValue("502", "0", "timeZone", "-none-"), "second") << p.program;
        EXPECT_EQ(db.getValue("102", "0", "timeZone", "-none-"), "-none-") << p.program;
        db.closeDatabase();

        // A failed open leaves nothing open behind it.
        const std::string empty = dir.file("empty.db");
        std::fclose(std::fopen(empty.c_str(), "w"));
        EXPECT_EQ(failureOf([&] { db.openDatabase(empty); }), "Not a valid SQLiteDB '" + empty + "', schema_version=0")
            << p.program;
        EXPECT_FALSE(db.isOpen());
    }
}

}  // namespace
