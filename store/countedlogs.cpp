// The record of the logs already counted into a database (table CountedLogs), and how a log stands to them.
#include "store/countedlogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "base/textutil.h"
#include "store/db.h"

namespace hm {

namespace {

// LeftOut holds one line per player: the pass's layout number (one digit), then the player key. A key is read from
// inside one log line, so it never holds a line feed.
std::string LeftOutText(const LeftOutPlayers& leftOut) {
    std::string text;
    for (const auto& [layout, keys] : leftOut)
        for (const std::string& key : keys) {
            if (!text.empty()) text += '\n';
            text += std::to_string(layout) + key;
        }
    return text;
}

LeftOutPlayers ParseLeftOut(const std::string& text) {
    LeftOutPlayers leftOut;
    if (text.empty()) return leftOut;
    for (const std::string& line : Split(text, "\n"))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') leftOut[line[0] - '0'].insert(line.substr(1));
    return leftOut;
}

} // namespace

struct LogRecorder::State {
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> xxh{XXH3_createState(), &XXH3_freeState};
};

LogRecorder::LogRecorder() : state_(std::make_unique<State>()) {
    if (!state_->xxh || XXH3_128bits_reset(state_->xxh.get()) != XXH_OK) throw std::bad_alloc();
}

LogRecorder::~LogRecorder() = default;

void LogRecorder::Add(const char* bytes, size_t n) {
    XXH3_128bits_update(state_->xxh.get(), bytes, n);
    size_ += static_cast<long long>(n);
}

uint64_t LogRecorder::Point() const { return XXH3_128bits_digest(state_->xxh.get()).low64; }

LogRecord LogRecorder::Record() const {
    const XXH128_hash_t h = XXH3_128bits_digest(state_->xxh.get());
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return LogRecord{hex, size_};
}

std::optional<FileRecord> RecordOfFile(const std::string& path, long long bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    FileRecord r;
    r.fileSize = static_cast<long long>(st.st_size);
    LogRecorder recorder;
    std::unique_ptr<char[]> buffer(new char[size_t(1) << 20]);
    uint64_t at = 0;
    while (static_cast<long long>(at) < bytes) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(size_t(1) << 20, static_cast<uint64_t>(bytes) - at));
        const long long got = ReadAt(fd, buffer.get(), want, at);
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        recorder.Add(buffer.get(), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
        if (static_cast<size_t>(got) < want) break;   // the file ends here
    }
    ::close(fd);
    r.prefix = recorder.Record();
    return r;
}

const LogRecord* LogPrint::RecordAt(long long size) const {
    if (size == record.size) return &record;
    const auto it = std::lower_bound(prefixes.begin(), prefixes.end(), size,
                                     [](const LogRecord& r, long long s) { return r.size < s; });
    return it != prefixes.end() && it->size == size ? &*it : nullptr;
}

namespace {

// The points as stored: 8 bytes each, least significant first.
std::string PointBytes(const std::vector<uint64_t>& points) {
    std::string bytes(points.size() * 8, '\0');
    for (size_t i = 0; i < points.size(); ++i)
        for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<char>((points[i] >> (8 * b)) & 0xff);
    return bytes;
}

std::vector<uint64_t> PointsOf(std::string_view bytes) {
    std::vector<uint64_t> points(bytes.size() / 8);
    for (size_t i = 0; i < points.size(); ++i)
        for (int b = 0; b < 8; ++b) points[i] |= uint64_t(static_cast<unsigned char>(bytes[i * 8 + b])) << (8 * b);
    return points;
}

std::optional<LeftOutPlayers> LeftOutOf(const Stmt& st, int col) {
    if (st.IsNull(col)) return std::nullopt;
    return ParseLeftOut(st.Text(col));
}

std::optional<LogRecord> RecordOf(const Stmt& st, int hashCol, int sizeCol) {
    if (st.IsNull(hashCol) || st.IsNull(sizeCol)) return std::nullopt;
    return LogRecord{st.Text(hashCol), st.Int(sizeCol)};
}

// The record of exactly these bytes, marked or not.
std::optional<CountedMatch> SameRecord(Db& db, const LogRecord& record) {
    Stmt st = db.Prepare("SELECT rowid, LeftOut, LogName, Points IS NULL FROM CountedLogs "
                         "WHERE LogHash = ?1 AND LogSize = ?2");
    st.Bind(1, record.hash).Bind(2, record.size);
    if (!st.Step()) return std::nullopt;
    CountedMatch m;
    m.as = CountedAs::Same;
    m.before = CountedLog{record, LeftOutOf(st, 1)};
    m.marked = st.Int(3) ? 0 : st.Int(0);
    m.name = st.Text(2);
    return m;
}

// The longest of `prefixes` (records of the log's first bytes, by size, shorter than the log) that an unmarked
// record names.
// Whether an unmarked record may have this size: one of `unmarkedSizes` (sorted), or any size without the list.
bool MayBeUnmarked(const std::vector<long long>* unmarkedSizes, long long size) {
    return !unmarkedSizes || std::binary_search(unmarkedSizes->begin(), unmarkedSizes->end(), size);
}

std::optional<CountedMatch> LongestUnmarkedPrefix(Db& db, const LogPrint& print,
                                                  const std::vector<long long>* unmarkedSizes) {
    Stmt st = db.Prepare("SELECT LeftOut, LogName FROM CountedLogs "
                         "WHERE LogHash = ?1 AND LogSize = ?2 AND Points IS NULL");
    for (auto it = print.prefixes.rbegin(); it != print.prefixes.rend(); ++it) {
        if (it->size >= print.record.size || !MayBeUnmarked(unmarkedSizes, it->size)) continue;
        st.Reset();
        st.Bind(1, it->hash).Bind(2, it->size);
        if (!st.Step()) continue;
        CountedMatch m;
        m.as = CountedAs::Grown;
        m.before = CountedLog{*it, LeftOutOf(st, 0)};
        m.name = st.Text(1);
        return m;
    }
    return std::nullopt;
}

// Which of two answers speaks for the log: the same bytes, then the longest part counted, then a part of a counted
// log, then a changed one (where it matched longest), then new.
int Rank(CountedAs as) {
    switch (as) {
    case CountedAs::Same: return 4;
    case CountedAs::Grown: return 3;
    case CountedAs::Part: return 2;
    case CountedAs::Changed: return 1;
    case CountedAs::New: break;
    }
    return 0;
}

bool Before(const CountedMatch& a, const CountedMatch& b) {
    if (Rank(a.as) != Rank(b.as)) return Rank(a.as) > Rank(b.as);
    if (a.as == CountedAs::Grown) return a.before->record.size > b.before->record.size;
    return a.as == CountedAs::Changed && a.from > b.from;
}

// The marked records of a lead: the statement's text up to the condition on the first kill or objective line.
std::string MarkedLogColumns() {
    return "SELECT rowid, LogHash, LogSize, LeftOut, LogName, FirstEventHash, FirstEventSize, Points FROM CountedLogs "
           "WHERE LeadSize = ?1 AND LeadHash = ?2 AND Points IS NOT NULL AND ";
}

MarkedLog MarkedLogOf(const Stmt& st, const LogRecord& lead) {
    MarkedLog m;
    m.id = st.Int(0);
    m.counted = CountedLog{LogRecord{st.Text(1), st.Int(2)}, LeftOutOf(st, 3)};
    m.name = st.Text(4);
    m.lead = lead;
    m.firstEvent = RecordOf(st, 5, 6);
    m.points = PointsOf(st.Blob(7));
    return m;
}

// A counted log whose first kill or objective line ends past `size`: the log of that lead cut inside its first such
// line is a part of it, as far as can be told.
std::optional<MarkedLog> CountedLogPast(Db& db, const LogRecord& lead, long long size) {
    Stmt st = db.Prepare(MarkedLogColumns() + "FirstEventSize > ?3 LIMIT 1");
    st.Bind(1, lead.size).Bind(2, lead.hash).Bind(3, size);
    if (!st.Step()) return std::nullopt;
    return MarkedLogOf(st, lead);
}

} // namespace

CountedMatch MatchCountedLog(const LogPrint& print, const MarkedLog& counted) {
    CountedMatch m;
    m.name = counted.name;
    const long long size = print.record.size, countedSize = counted.counted.record.size;
    if (const LogRecord* end = size >= countedSize ? print.RecordAt(countedSize) : nullptr;
        end && *end == counted.counted.record) {
        m.as = size == countedSize ? CountedAs::Same : CountedAs::Grown;
        m.before = counted.counted;
        m.marked = counted.id;
        return m;
    }
    // Their first kill or objective lines: where either log holds the bytes past the end of the other's, they must
    // be the same line, or the logs are two.
    const bool sameFirstEvent = print.firstEvent && counted.firstEvent && *print.firstEvent == *counted.firstEvent;
    if (!sameFirstEvent && ((print.firstEvent && countedSize >= print.firstEvent->size) ||
                            (counted.firstEvent && size >= counted.firstEvent->size)))
        return m;
    long long matched = sameFirstEvent ? counted.firstEvent->size : counted.lead.size;
    auto differsAt = [&](long long at) {
        if (sameFirstEvent) {   // else the difference may lie in the first kill or objective line: another log
            m.as = CountedAs::Changed;
            m.before = counted.counted;
            m.from = matched + 1;
            m.to = at;
        }
        return m;
    };
    for (size_t i = 0; i < counted.points.size(); ++i) {
        const long long at = static_cast<long long>(i + 1) * kLogPointStep;
        if (at > size || i >= print.points.size()) break;
        if (print.points[i] != counted.points[i]) return differsAt(at);
        matched = std::max(matched, at);
    }
    if (size >= countedSize) return differsAt(countedSize);   // its end did not match
    m.as = CountedAs::Part;
    m.before = counted.counted;
    return m;
}

CountedMatch FindCountedLog(Db& db, const LogPrint& print, const std::vector<MarkedLog>& marked,
                            const std::vector<long long>* unmarkedSizes) {
    if (std::optional<CountedMatch> same = SameRecord(db, print.record)) return *same;
    CountedMatch best;
    for (const MarkedLog& counted : marked) {
        const CountedMatch m = MatchCountedLog(print, counted);
        if (Before(m, best)) best = m;
    }
    if (print.lead && !print.firstEvent && best.as == CountedAs::New)
        if (const std::optional<MarkedLog> longer = CountedLogPast(db, *print.lead, print.record.size))
            best = MatchCountedLog(print, *longer);
    // A part or a changed log is the marked record's to tell; unmarked records tell only where a log grew from.
    if (best.as != CountedAs::New && best.as != CountedAs::Grown) return best;
    if (std::optional<CountedMatch> unmarked = LongestUnmarkedPrefix(db, print, unmarkedSizes);
        unmarked && (best.as == CountedAs::New || unmarked->before->record.size > best.before->record.size)) {
        unmarked->marked = best.marked;   // a marked record it grew from too is replaced all the same
        return *unmarked;
    }
    return best;
}

void EnsureCountedLogsTable(Db& db) {
    static constexpr const char* kMarks[][2] = {
        {"LeftOut", "LONGTEXT COLLATE NOCASE"},   {"LeadHash", "VARCHAR(32) COLLATE NOCASE"},
        {"LeadSize", "INTEGER"},                  {"FirstEventHash", "VARCHAR(32) COLLATE NOCASE"},
        {"FirstEventSize", "INTEGER"},            {"Points", "BLOB"},
    };
    auto complete = [&] {
        if (!db.HasTable("CountedLogs")) return false;
        for (const auto& column : kMarks)
            if (!db.HasColumn("CountedLogs", column[0])) return false;
        return true;
    };
    if (complete()) return;
    // Checked again inside one write transaction: two programs sharing the database may both start here.
    Transaction unit(db);
    db.Exec("CREATE TABLE IF NOT EXISTS CountedLogs (LogHash VARCHAR(32) COLLATE NOCASE NOT NULL, "
            "LogSize INTEGER NOT NULL, LogName VARCHAR(255) COLLATE NOCASE, "
            "Counted DATETIME DEFAULT '1962-12-13 00:00:00', PRIMARY KEY (LogHash, LogSize))");
    // A table written before a column: its records do not know whom they left out, nor their marks (null).
    for (const auto& column : kMarks)
        if (!db.HasColumn("CountedLogs", column[0]))
            db.Exec(std::string("ALTER TABLE CountedLogs ADD COLUMN ") + column[0] + " " + column[1]);
    db.Exec("CREATE INDEX IF NOT EXISTS CountedLogs_Lead ON CountedLogs (LeadSize, LeadHash, FirstEventSize, "
            "FirstEventHash)");
    db.Exec("CREATE INDEX IF NOT EXISTS CountedLogs_Unmarked ON CountedLogs (LogSize) WHERE Points IS NULL");
    unit.Commit();
}

std::vector<long long> SizesOfUnmarkedRecords(Db& db) {
    std::vector<long long> sizes;
    Stmt st = db.Prepare("SELECT DISTINCT LogSize FROM CountedLogs WHERE Points IS NULL ORDER BY LogSize");
    while (st.Step()) sizes.push_back(st.Int(0));
    return sizes;
}

std::vector<MarkedLog> CountedLogsLedBy(Db& db, const LogRecord& lead, const std::optional<LogRecord>& firstEvent) {
    Stmt st = db.Prepare(
        firstEvent ? MarkedLogColumns() + "FirstEventSize = ?3 AND FirstEventHash = ?4"
                   : MarkedLogColumns() + "FirstEventSize IS NULL");
    st.Bind(1, lead.size).Bind(2, lead.hash);
    if (firstEvent) st.Bind(3, firstEvent->size).Bind(4, firstEvent->hash);
    std::vector<MarkedLog> logs;
    while (st.Step()) logs.push_back(MarkedLogOf(st, lead));
    return logs;
}

void RecordCountedLog(Db& db, const LogPrint& print, const std::string& name, const DateTime& when,
                      const LeftOutPlayers& leftOut, long long grewFrom,
                      const std::vector<long long>* unmarkedSizes, bool behindLeadIn) {
    if (!print.lead && !behindLeadIn) return;
    Stmt st = db.Prepare(
        grewFrom ? "UPDATE OR REPLACE CountedLogs SET LogHash = ?1, LogSize = ?2, LogName = ?3, Counted = ?4, "
                   "LeftOut = ?5, LeadHash = ?6, LeadSize = ?7, FirstEventHash = ?8, FirstEventSize = ?9, "
                   "Points = ?10 WHERE rowid = ?11"
                 : "INSERT OR REPLACE INTO CountedLogs (LogHash, LogSize, LogName, Counted, LeftOut, LeadHash, "
                   "LeadSize, FirstEventHash, FirstEventSize, Points) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    st.Bind(1, print.record.hash).Bind(2, print.record.size).Bind(3, name.substr(0, 255)).Bind(4, when);
    st.Bind(5, LeftOutText(leftOut));
    if (print.lead) st.Bind(6, print.lead->hash).Bind(7, print.lead->size);
    else st.BindNull(6).BindNull(7);
    if (print.firstEvent) st.Bind(8, print.firstEvent->hash).Bind(9, print.firstEvent->size);
    else st.BindNull(8).BindNull(9);
    // Without a lead the log has no marks: its record speaks by itself alone (unmarked).
    if (print.lead) st.BindBlob(10, PointBytes(print.points));
    else st.BindNull(10);
    if (grewFrom) st.Bind(11, grewFrom);
    st.Run();
    Stmt unmarked = db.Prepare("DELETE FROM CountedLogs WHERE LogHash = ?1 AND LogSize = ?2 AND Points IS NULL");
    for (const LogRecord& prefix : print.prefixes) {
        if (prefix.size >= print.record.size) break;
        if (!MayBeUnmarked(unmarkedSizes, prefix.size)) continue;
        unmarked.Reset();
        unmarked.Bind(1, prefix.hash).Bind(2, prefix.size);
        unmarked.Run();
    }
}

} // namespace hm
