// Another process holding a lock on a database file while the object lives:
// exclusive (nobody else reads or writes) or shared (others read and may
// prepare a write, but nobody commits one).
//
//     LockHolder holder(path, dir.file("locked"));   // the marker file it makes
//     ASSERT_TRUE(holder.held());
#pragma once

#include <sys/types.h>

#include <string>

class LockHolder {
public:
    enum class Kind { Exclusive, Shared };
    LockHolder(const std::string& database, const std::string& marker, Kind kind = Kind::Exclusive);
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release();
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};
