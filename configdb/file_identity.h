// What a kept connection remembers of its file, to see when the file at the
// path is no longer the one it has open (replaced by rename, removed,
// recreated) or was changed by another program since the connection's own
// last use.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
    // The same file, whatever its contents: device and inode.
    bool sameFile(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The identity of the file at `path` now; `exists` false when it cannot be
// looked at.
inline FileIdentity fileIdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}
