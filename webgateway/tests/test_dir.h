// A temporary directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

class TestDir {
public:
    TestDir() {
        // mkdtemp() overwrites the six X in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/webgateway_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TestDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so a following read sees the
    // whole text.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
