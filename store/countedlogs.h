// The record of the logs already counted into a database, so that no log, no part of a grown log and no copy of
// either is counted twice.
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
    // The low 64 bits of that record's hash: what a point of a log keeps (LogPrint::points).
    uint64_t Point() const;
    long long Size() const { return size_; }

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

// The distance between two points of a log: a log is checked against a counted one at every multiple of it.
inline constexpr long long kLogPointStep = 16 << 10;

// What a log is recognized by, taken while it is read for counting (LogPrinter in logparse/logprint.h).
struct LogPrint {
    LogRecord record;   // all the bytes read
    // The lead: the bytes before the log's first kill or objective line (a line that says "K;" or "A;" where its
    // event begins, judged by the bytes it has). Only such lines are counted: a log without one counts nothing.
    // None when the log has no such line yet.
    std::optional<LogRecord> lead;
    // The bytes up to and including the line feed of that line; none when it has not ended yet.
    std::optional<LogRecord> firstEvent;
    // points[i]: the Point of the first (i + 1) * kLogPointStep bytes, for every multiple the bytes read reach.
    std::vector<uint64_t> points;
    // The records of the first bytes at the sizes asked for while reading (those the bytes reached), by size.
    std::vector<LogRecord> prefixes;

    // The record of the first `size` bytes, when it was taken (the whole record too); null otherwise.
    const LogRecord* RecordAt(long long size) const;
};

// The players each parsing pass of a counted log left out of the counts (those who only died and had no row),
// by the pass's layout number. A grown log counts their entries of the counted part after all once they get a row.
using LeftOutPlayers = std::map<int, std::set<std::string>>;

// A log counted into the database: its record and, for a record that kept them, the players its passes left out.
struct CountedLog {
    LogRecord record;
    std::optional<LeftOutPlayers> leftOut;
};

// A counted log with the marks it is recognized by (lead, first kill or objective line, points). One record
// stands for a log however often it grew: the record of a grown log replaces the one of the part counted before.
struct MarkedLog {
    long long id = 0;
    CountedLog counted;
    std::string name;   // the name it was last counted under
    LogRecord lead;
    std::optional<LogRecord> firstEvent;
    std::vector<uint64_t> points;
};

// The counted logs of the lead whose first kill or objective line is `firstEvent`, or, without one, those counted
// before their first such line had ended: those that a log so begun may continue, be a part of or differ from
// after that line (others differ from it within that line: another log). Looked up by the index of both, so logs
// that begin with the same lines but another first kill line are never read.
std::vector<MarkedLog> CountedLogsLedBy(Db& db, const LogRecord& lead, const std::optional<LogRecord>& firstEvent);

// What a log read for counting is to the logs counted before.
enum class CountedAs {
    New,       // none of its bytes was counted (as far as the records tell)
    Same,      // exactly the bytes of a counted log
    Grown,     // a counted log and what was written after it: only what follows is counted
    Part,      // the first bytes of a counted log, as far as its points tell: nothing of it is counted
    Changed,   // a counted log that differs from it after its first kill or objective line: not counted
};
struct CountedMatch {
    CountedAs as = CountedAs::New;
    std::optional<CountedLog> before;   // but for New: the counted log (Grown: the part counted)
    long long marked = 0;               // Same, Grown: the marked record of the counted log, 0 for an unmarked one
    std::string name;                   // the name the counted log was counted under
    // Changed: the first byte that differs (counted from 1) is one of the bytes from .. to: the log matches the
    // counted one as far as its points tell up to byte from - 1, and no more at byte to.
    long long from = 0, to = 0;
};

// How the log of `print` stands to one counted log of the same lead. A log that differs from it before the end
// of its first kill or objective line is another log (a new day's log of the same server can begin with the same
// lines); the bytes after the log's last point below its end can only be checked where they reach the counted
// log's end.
CountedMatch MatchCountedLog(const LogPrint& print, const MarkedLog& counted);

// How the log of `print` stands to every log counted: the same, grown (from the longest), a part, changed, or new.
// `marked`: the counted logs of its lead and first kill or objective line, and of its lead alone (CountedLogsLedBy);
// a log whose first such line has not ended is also a part of any counted log whose first line ends past it.
// Records written before they had marks speak by their record alone: the log is the same as one of them, or grown
// from the longest one among `print.prefixes` (only those of `unmarkedSizes`, SizesOfUnmarkedRecords, when given:
// the others are not looked up).
CountedMatch FindCountedLog(Db& db, const LogPrint& print, const std::vector<MarkedLog>& marked,
                            const std::vector<long long>* unmarkedSizes = nullptr);

// Adds the table CountedLogs when the database lacks it (databases written before it existed), and the columns it
// has gained since (LeftOut, the marks) when it lacks them; its records then keep working, unmarked.
void EnsureCountedLogsTable(Db& db);

// The sizes of the unmarked records, each once, in increasing order: where a log read for counting is recorded on
// its way, so that a grown log finds the part of it they name.
std::vector<long long> SizesOfUnmarkedRecords(Db& db);

// Notes the log as counted, with its name, the time, the players its passes left out and its marks; run in the
// same unit of work as the log's counts. `grewFrom`: the marked record of the part counted before, which this one
// replaces (0: none). Unmarked records of its first bytes go (looked for at `unmarkedSizes` alone, when given):
// this record speaks for them. A log without a kill or objective line is not noted: it counted nothing; but one
// counted behind a lead-in (`behindLeadIn`: the round an earlier log ended inside) is, unmarked: the line it
// finishes, made whole, may be a kill, and the same log read again (grown, copied) must not count it again.
void RecordCountedLog(Db& db, const LogPrint& print, const std::string& name, const DateTime& when,
                      const LeftOutPlayers& leftOut = {}, long long grewFrom = 0,
                      const std::vector<long long>* unmarkedSizes = nullptr, bool behindLeadIn = false);

} // namespace hm
