// Writes of the database engine held in the middle of its work until the test lets them go.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/vfsshim.h"

namespace hm::test {

// While it lives, every write to a file whose path begins with `prefix`, by a connection of this process opened
// afterwards, waits until the test lets the writes go (LetGo; at most `bound`, so that a failing test ends): the
// engine's work stands still inside its write, and cannot have ended meanwhile. A write made on the thread that
// made this object (the test's, which runs the window) goes through at once and is counted: holding it would only
// hold the test.
class HeldWrites {
public:
    explicit HeldWrites(std::string prefix, std::chrono::seconds bound = std::chrono::seconds(120))
        : owner_(std::this_thread::get_id()),
          bound_(bound),
          writes_(std::move(prefix), [this](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
              Hold();
              return WritesUnder::PassOn(f, data, amount, offset);
          }) {}
    ~HeldWrites() { LetGo(); }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    // Whether a write waits now.
    bool Holding() {
        std::lock_guard lock(m_);
        return waiting_ > 0;
    }
    // The writes go, now and from now on.
    void LetGo() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // The writes made on the test's own thread.
    int OnTheTestsThread() {
        std::lock_guard lock(m_);
        return onOwner_;
    }

private:
    void Hold() {
        std::unique_lock lock(m_);
        if (std::this_thread::get_id() == owner_) {
            ++onOwner_;
            return;
        }
        ++waiting_;
        cv_.wait_for(lock, bound_, [this] { return open_; });
        --waiting_;
    }

    std::thread::id owner_;
    std::chrono::seconds bound_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0, onOwner_ = 0;
    WritesUnder writes_;
};

} // namespace hm::test
