// Test fixtures: database files made from SQL text (temporary folders come
// from the common test helpers).
//
//     TempDirectory dir;
//     std::string db = dir.path() + "/ZelConfig.db";
//     createTestDatabase(db, "INSERT INTO nodes VALUES (...);");
//
// createTestDatabase runs configdb/schema.sql first, then the given SQL, on a
// new file (an existing file at the path is replaced). Failures throw
// std::runtime_error with the engine's message.
#pragma once

#include <string>
#include <vector>

#include "common/testing/test_files.h"  // TempDirectory

// The text of configdb/schema.sql.
const std::string& schemaSql();

void createTestDatabase(const std::string& path, const std::string& sql = "");

// Runs SQL on an existing file with a connection of its own.
void runSqlOnFile(const std::string& path, const std::string& sql);

// The rows `sql` selects from the file, each row's columns joined by "|"
// (NULL as "NULL"), on a read-only connection of its own.
std::vector<std::string> queryRows(const std::string& path, const std::string& sql);

// True when another connection gets an exclusive lock on the file at once.
bool exclusiveLockFree(const std::string& path);
