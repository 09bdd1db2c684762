// The rights evaluation, and the rights check on a database file.
#include <gtest/gtest.h>

#include "common/text_error.h"
#include "configdb/access_rights.h"
#include "configdb/tests/fixture.h"

namespace {

// The expected values give each bit n of userGroup the two bits 2n and 2n+1 of accessRights, the
// lower for read (1) and the upper for write (2), and OR the fields of all set bits. For {3,
// 0b1110}, bit 0 gives 10 and bit 1 gives 11, together 3. For {4, 0b1111}, bit 2 looks at bits 4
// and 5, which are clear, so the result is 0.
TEST(AccessRightsTest, EvaluationTable) {
    struct Case {
        uint32_t userGroup;
        uint32_t accessRights;
        int rights;
    } cases[] = {
        {2, 0b0100, 1},          // read for group bit 1
        {1, 0b0100, 0},
        {3, 0b1110, 3},
        {1, 0b11, 3},
        {0, 0xFFFFFFFF, 0},      // no group bit to test
        {11, 0b0010'0000'0001, 1},        // administrator: bits 0, 1, 3
        {11, 0b1000'0001, 3},
        {1u << 15, 0x80000000u, 2},       // the last field: write only
        {1u << 15, 0x40000000u, 1},
        {0x8000 | 1, 0x40000002u, 3},
        {4, 0b11'11, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateAccessRights(c.userGroup, c.accessRights), c.rights)
            << c.userGroup << " on " << c.accessRights;
}

class RightsCheckTest : public ::testing::Test {
protected:
    // The file is made anew for each test, so the bad row that one test inserts does not reach the
    // others.
    void SetUp() override {
        path = dir.file("ZelConfigDefaultValues.db");
        createTestDatabase(path, kNodesSql);
    }
    TempDirectory dir;
    std::string path;
};

TEST_F(RightsCheckTest, RightsStoredAsIntegerOrText) {
    ConfigDatabase db(kIngestraProfile);
    db.openDatabase(path);
    EXPECT_EQ(db.checkAccesRightsToNodePath(1, "/devices/buttons"), 3);
    EXPECT_EQ(db.checkAccesRightsToNodePath(1, "/devices/deviceConfigurations"), 1);  // 13 = 0b1101
    EXPECT_EQ(db.checkAccesRightsToNodePath(2, "/devices/deviceConfigurations"), 3);
    EXPECT_EQ(db.checkAccesRightsToNodePath(2, "/system/time"), 3);  // '14' stored as text
    // 14 is 0b1110: group bit 0 reads the field 10, write only, while group bit 1 above reads 11.
    EXPECT_EQ(db.checkAccesRightsToNodePath(1, "/system/time"), 2);
    EXPECT_EQ(db.checkAccesRightsToNodePath(0, "/system/time"), 0);
    // 65534 is the highest group accepted, with every bit but bit 0 set; 65535 is refused in the
    // next test.
    EXPECT_EQ(db.checkAccesRightsToNodePath(65534, "/devices/buttons"), 0);
    EXPECT_EQ(db.checkAccesRightsToNodePath(65534, "/devices/deviceConfigurations"), 3);
    EXPECT_TRUE(db.isOpen());  // only Datagate's getAccessRights closes
}

TEST_F(RightsCheckTest, RefusedGroupsUnknownPathsAndBadRights) {
    runSqlOnFile(path, "INSERT INTO nodes (nodeId, nodePath, accessRights) VALUES (400, '/bad', 'rw');");
    ConfigDatabase db(kIngestraProfile);
    db.openDatabase(path);
    for (uint32_t group : {65535u, 65536u, 0xFFFFFFFFu})
        EXPECT_EQ(failureOf([&] { db.checkAccesRightsToNodePath(group, "/devices/buttons"); }),
                  "checkAccesRightsToNodePath: invalid userGroup") << group;
    // A refused group leaves the connection open, whereas the unknown path further down closes it.
    EXPECT_TRUE(db.isOpen());
    EXPECT_THROW(db.checkAccesRightsToNodePath(1, "/bad"), std::invalid_argument);

    EXPECT_EQ(failureOf([&] { db.checkAccesRightsToNodePath(1, "/devices/buttons[0]"); }),
              "undefinded path");
    EXPECT_FALSE(db.isOpen());
    // Outside Datagate there is no path to reopen: the empty path opens as an
    // empty temporary database, which is refused.
    EXPECT_EQ(failureOf([&] { db.checkAccesRightsToNodePath(1, "/devices/buttons"); }),
              "Not a valid SQLiteDB '', schema_version=0");
}

// There is no openDatabase call here: the object opens itself from the path it was given, and does
// so again after getAccessRights has closed it, on success and on failure alike.
TEST_F(RightsCheckTest, DatagateReopensAndCloses) {
    ConfigDatabase db(kDatagateProfile);
    db.setDatabasePath(path);
    EXPECT_EQ(db.getAccessRights(11, "/devices/buttons"), 3);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(failureOf([&] { db.getAccessRights(1, "/missing"); }), "undefinded path");
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.checkAccesRightsToNodePath(1, "/devices/reportingChannels"), 1);
    EXPECT_TRUE(db.isOpen());  // the check alone leaves it open
}

}  // namespace
