// The record of the logs already counted into a database, so that no log is counted twice.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace hm {

class Db;
struct DateTime;

// What identifies a log's content: a 128-bit xxHash (XXH3) of its bytes, as 32 hex digits, and its size.
// A log that grew since it was counted is another log.
struct LogRecord {
    std::string hash;
    long long size = 0;
};

// Builds the record of a log from its bytes, given in order and in pieces of any size.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void Add(const char* bytes, size_t n);
    // The record of the bytes added so far.
    LogRecord Record() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    long long size_ = 0;
};

// Adds the table CountedLogs when the database lacks it (databases written before it existed).
void EnsureCountedLogsTable(Db& db);

// Whether a log of that content was counted into the database.
bool IsLogCounted(Db& db, const LogRecord& record);

// Notes the log as counted, with its name and the time; run in the same unit of work as the log's counts.
void RecordCountedLog(Db& db, const LogRecord& record, const std::string& name, const DateTime& when);

} // namespace hm
