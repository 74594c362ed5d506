// The record of the logs already counted into a database, so that no log, and no part of a grown log, is counted
// twice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hm {

class Db;
struct DateTime;

// What identifies a log's content: a 128-bit xxHash (XXH3) of its bytes, as 32 hex digits, and its size.
struct LogRecord {
    std::string hash;
    long long size = 0;
    bool operator==(const LogRecord&) const = default;
};

// Builds the record of a log from its bytes, given in order and in pieces of any size.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void Add(const char* bytes, size_t n);
    // The record of the bytes added so far (more can be added after it).
    LogRecord Record() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    long long size_ = 0;
};

// The record of the first `bytes` bytes of a file (of the whole file when it is shorter), and the file's size then;
// nullopt when it cannot be read.
struct FileRecord {
    LogRecord prefix;
    long long fileSize = 0;
};
std::optional<FileRecord> RecordOfFile(const std::string& path, long long bytes);

// The players each parsing pass of a counted log left out of the counts (those who only died and had no row),
// by the pass's layout number. A grown log counts their entries of the counted part after all once they get a row.
using LeftOutPlayers = std::map<int, std::set<std::string>>;

// A log counted into the database: its record and, for a record that kept them, the players its passes left out.
struct CountedLog {
    LogRecord record;
    std::optional<LeftOutPlayers> leftOut;
};

// Adds the table CountedLogs when the database lacks it (databases written before it existed), and its column
// LeftOut when the table lacks that.
void EnsureCountedLogsTable(Db& db);

// The sizes of the counted logs, each once, in increasing order: where a log read for counting is recorded on its
// way, so that a grown log finds the part of it already counted.
std::vector<long long> CountedLogSizes(Db& db);

// The longest of `prefixes` (records of the first bytes of one log, in increasing size) that was counted.
std::optional<CountedLog> LongestCountedPrefix(Db& db, const std::vector<LogRecord>& prefixes);

// Notes the log as counted, with its name, the time and the players its passes left out; run in the same unit of
// work as the log's counts. The record of the part counted before (`before`, a grown log's) then keeps no players:
// the longer record speaks for that part.
void RecordCountedLog(Db& db, const LogRecord& record, const std::string& name, const DateTime& when,
                      const LeftOutPlayers& leftOut = {}, const LogRecord* before = nullptr);

} // namespace hm
