// A change by another program that comes in just before a statement of this process reads the database: a hook on
// every SQLite connection the test process opens while it lives.
#pragma once
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace hm::test {

// While it lives, each statement that a connection of this process opened afterwards begins and whose text holds
// `text` runs `act` first, once, as soon as `armed` holds: another program's change that comes in just before the
// statement reads the database.
class BeforeStatement {
public:
    BeforeStatement(std::string text, std::function<bool()> armed, std::function<void()> act) {
        text_ = std::move(text);
        armed_ = std::move(armed);
        act_ = std::move(act);
        done_ = false;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Watch));
    }
    ~BeforeStatement() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Watch)); }
    BeforeStatement(const BeforeStatement&) = delete;
    BeforeStatement& operator=(const BeforeStatement&) = delete;
    bool Done() const { return done_; }

private:
    static int Watch(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Begins, nullptr);
        return SQLITE_OK;
    }
    static int Begins(unsigned, void*, void*, void* sql) {
        if (done_ || std::string_view(static_cast<const char*>(sql)).find(text_) == std::string_view::npos ||
            !armed_())
            return 0;
        done_ = true;
        act_();
        return 0;
    }
    static inline std::string text_;
    static inline std::function<bool()> armed_;
    static inline std::function<void()> act_;
    static inline std::atomic<bool> done_{false};
};

} // namespace hm::test
