/*
 * Starts the helper program as a child process and polls for the marker file, which the helper
 * creates only after it has its lock; release() ends the child, and the lock goes with it.
 */
#include "configdb/testing/lock_holder.h"

#include <chrono>
#include <thread>

#include "common/process.h"
#include "configdb/file_helpers.h"

LockHolder::LockHolder(const std::string& database, const std::string& marker, Kind kind) {
    ProcessSpec launch;
    launch.argv = {CONFIGDB_LOCK_HOLDER, database, marker};
    if (kind == Kind::Shared) launch.argv.push_back("shared");
    pid_ = startProcess(launch);
    // A generous bound that only stops a hang.
    for (int i = 0; i < 1000 && pid_ > 0 && !fileExists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held_ = pid_ > 0 && fileExists(marker);
}

void LockHolder::release() {
    if (pid_ > 0) stopChild(pid_);
    // Makes a second release(), such as the destructor's after an explicit call, do nothing.
    pid_ = -1;
}
