// Test fixtures: database files made from SQL text, and temporary folders.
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

// The text of configdb/schema.sql.
const std::string& schemaSql();

void createTestDatabase(const std::string& path, const std::string& sql = "");

// Runs SQL on an existing file with a connection of its own.
void runSqlOnFile(const std::string& path, const std::string& sql);

// A fresh directory under the system's temporary folder, removed with its
// contents (links as links) when the object goes.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
