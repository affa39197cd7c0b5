// Internal to the stand-in kernel: a lock on the system's own primitive (a pthread mutex, or a
// slim reader/writer lock on Windows), set up by constant initialisation: nothing runs when the
// kernel is loaded and no C++ runtime library is needed.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kernel_detail {

class KernelLock {
public:
    void lock() {
#if defined(_WIN32)
        AcquireSRWLockExclusive(&lock_);
#else
        pthread_mutex_lock(&lock_);
#endif
    }
    void unlock() {
#if defined(_WIN32)
        ReleaseSRWLockExclusive(&lock_);
#else
        pthread_mutex_unlock(&lock_);
#endif
    }

private:
#if defined(_WIN32)
    SRWLOCK lock_ = SRWLOCK_INIT;
#else
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

// Holds a KernelLock for the scope.
class KernelLockHold {
public:
    explicit KernelLockHold(KernelLock& lock) : lock_(lock) { lock_.lock(); }
    ~KernelLockHold() { lock_.unlock(); }
    KernelLockHold(const KernelLockHold&) = delete;
    KernelLockHold& operator=(const KernelLockHold&) = delete;

private:
    KernelLock& lock_;
};

}  // namespace kernel_detail
