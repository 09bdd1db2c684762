// Small database fixtures and a runner for the Emittra program in tests.
#pragma once

#include <string>
#include <vector>

#include "common/testing/test_files.h"
#include "configdb/testing/test_database.h"

// Nodes: 10 time (system, one entry), 11 hornControl (system, arraySize 2),
// 12 displayLayout (system, path with "/display"), 100 buttons (device, 2
// per device), 101 deviceConfigurations (device, 1 per device).
inline const char* const kSmallTreeSql = R"(
INSERT INTO nodes VALUES (10, '/system/time', 'time', 1, 0, 0, 1, 0, 205, '');
INSERT INTO nodes VALUES (11, '/system/hornControl', 'hornControl', 1, 2, 0, 1, 0, 205, '');
INSERT INTO nodes VALUES (12, '/system/displayLayout', 'displayLayout', 1, 0, 0, 1, 0, 205, '');
INSERT INTO nodes VALUES (100, '/devices/buttons', 'buttons', 1, 0, 2, 0, 0, 205, '');
INSERT INTO nodes VALUES (101, '/devices/deviceConfigurations', 'deviceConfigurations', 1, 0, 1, 0, 0, 205, '');
INSERT INTO nodes VALUES (1, '/system', 'system', 0, 0, 0, 1, 0, 205, 'not a data node');
)";

struct EmittraRun {
    int exitCode = 0;  // the exit status as the parent sees it (255 for -1)
    std::string out, err;
};

// Runs the built Emittra with `args` in `workingDirectory`; standard output
// and standard error are kept in files of that directory.
EmittraRun runEmittraProgram(const std::vector<std::string>& args,
                             const std::string& workingDirectory);

// The text with its "<!-- generated on ... -->" line replaced by "<!--DATE-->",
// after checking the date's form; "" when the line is missing or malformed.
std::string withoutDate(const std::string& xml);

// The installation's whole node tree with its default values
// (installation/default_values.sql), the device nodes filled for each of
// `devices` entry by entry as a device fill does: SQL for createTestDatabase.
std::string installedTreeSql(const std::vector<int>& devices);
