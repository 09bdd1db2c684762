// A mutex that clang's thread-safety analysis knows as a lock (libstdc++'s
// std::mutex carries no annotation), and its scoped holder.
//
//     Mutex mutex;
//     {
//         MutexLock lock(mutex);   // held to the end of the scope
//         lock.unlock();           // released for a slow step ...
//         lock.lock();             // ... and taken again
//     }
#pragma once

#include <mutex>

#include "common/thread_annotations.h"

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() {
        if (held_) mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE() {
        mutex_.unlock();
        held_ = false;
    }
    void lock() ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }

private:
    Mutex& mutex_;
    bool held_ = true;
};
