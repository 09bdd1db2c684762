// A small node tree shared by the tests of the database layer.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

#include "common/testing/failure.h"
#include "common/text_error.h"
#include "configdb/config_database.h"
#include "configdb/testing/test_database.h"

// Node ids: 1 device configurations (1 per device), 2 buttons (8 per device,
// defaults from entry 0), 12 reporting channels (8 per device, defaults entry
// by entry), 101 logic formulas (system, 4 entries), 102 time (system, one
// entry without counts), 103 hash (system).
// Rights: read for group bit 0 everywhere; also write for bit 0 on buttons;
// time stores its rights as text.
inline const char* const kNodesSql = R"(
INSERT INTO nodes VALUES (1, '/devices/deviceConfigurations', 'deviceConfigurations', 1, 0, 1, 0, 0, 13, 'devices');
INSERT INTO nodes VALUES (2, '/devices/buttons', 'buttons', 1, 0, 8, 0, 1, 3, 'buttons');
INSERT INTO nodes VALUES (12, '/devices/reportingChannels', 'reportingChannels', 1, 0, 8, 0, 0, 1, NULL);
INSERT INTO nodes VALUES (101, '/system/logicFormulas', 'logicFormulas', 1, 4, 0, 1, 0, 1, 'formulas');
INSERT INTO nodes VALUES (102, '/system/time', 'time', 1, 0, 0, 1, 0, '14', 'time');
INSERT INTO nodes VALUES (103, '/auth/hash', 'hash', 1, 1, 0, 1, 0, 0, 'hash');
INSERT INTO nodes VALUES (200, '/menu', 'menu', 0, 0, 0, 1, 0, 1, 'not a data node');
)";

// The committed rows of a (nodeId, listIndex, key) in the order 0, 1, 7.
struct RowStates {
    int committed = 0, pending = 0, replaced = 0;
    bool operator==(const RowStates&) const = default;
};

// The statements prepared on a connection and not yet finalized.
inline int statementCount(sqlite3* connection) {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection, nullptr); s; s = sqlite3_next_stmt(connection, s)) ++n;
    return n;
}
