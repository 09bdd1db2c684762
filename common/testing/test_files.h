// File helpers for tests of every subsystem.
//
//     TempDirectory dir;                       // removed with its contents
//     EXPECT_EQ(readFile(dir.file("a.txt")), "");   // missing: empty
//     writeFile(dir.file("a.txt"), "x\r\n");
#pragma once

#include <string>

// The whole file as bytes; "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file's contents with `bytes`, byte for byte.
void writeFile(const std::string& path, const std::string& bytes);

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
