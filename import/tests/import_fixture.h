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

#include "common/testing/failure.h"
#include "common/testing/test_files.h"
#include "common/text_error.h"
#include "configdb/testing/test_database.h"

inline std::string writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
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
