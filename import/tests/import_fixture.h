// Helpers of the import tests: files from text, captured standard output, the
// message of a failure, and a working directory for the length of a test.
#pragma once

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/text_error.h"
#include "common/testing/test_files.h"

inline std::string writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

// The message of what `action` throws (TextError or a standard exception),
// or "(no failure)".
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TextError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

// Standard output (std::cout and stdio) written while the object lives.
class CapturedOutput {
public:
    CapturedOutput() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// Makes `path` the working directory until the object goes.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        char buffer[4096];
        if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd");
        old_ = buffer;
        if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir " + path);
    }
    ~WorkingDirectory() { (void)chdir(old_.c_str()); }

private:
    std::string old_;
};

#include <sqlite3.h>

#include <vector>

// The rows `sql` selects from the file, each row's columns joined by "|"
// (NULL as "NULL"), on a connection of its own.
inline std::vector<std::string> queryRows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (c) row += "|";
            const auto* text = sqlite3_column_text(statement, c);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}
