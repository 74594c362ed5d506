// A process held (SIGSTOP) by a test goes on the moment a connection of the test's process waits for a lock.
#pragma once
#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>

namespace hm::test {

// While it lives, the connections of this process sleep through a VFS of their own when another connection holds
// the lock they need; the first such sleep after Arm lets a held process go on.
class ContinueOnWait {
public:
    ContinueOnWait() {
        held_ = 0;
        waited_ = false;
        real_ = sqlite3_vfs_find(nullptr);
        shim_ = *real_;
        shim_.zName = "hm-continue-on-wait";
        shim_.xSleep = &Sleep;
        sqlite3_vfs_register(&shim_, 1);
    }
    ~ContinueOnWait() { sqlite3_vfs_unregister(&shim_); }
    ContinueOnWait(const ContinueOnWait&) = delete;
    ContinueOnWait& operator=(const ContinueOnWait&) = delete;

    // `held`: a process, or (below 0) a process group.
    void Arm(pid_t held) { held_ = held; }
    // Whether a connection waited (and let the held process go on).
    bool Waited() const { return waited_; }

private:
    static int Sleep(sqlite3_vfs*, int microseconds) {
        if (const pid_t held = held_.exchange(0); held != 0) {
            kill(held, SIGCONT);
            waited_ = true;
        }
        return real_->xSleep(real_, microseconds);
    }
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs shim_{};
    static inline std::atomic<pid_t> held_{0};
    static inline std::atomic<bool> waited_{false};
};

} // namespace hm::test
