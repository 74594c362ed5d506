// The record of the logs already counted into a database (table CountedLogs).
#include "store/countedlogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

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

void EnsureCountedLogsTable(Db& db) {
    db.Exec("CREATE TABLE IF NOT EXISTS CountedLogs (LogHash VARCHAR(32) COLLATE NOCASE NOT NULL, "
            "LogSize INTEGER NOT NULL, LogName VARCHAR(255) COLLATE NOCASE, "
            "Counted DATETIME DEFAULT '1962-12-13 00:00:00', LeftOut LONGTEXT COLLATE NOCASE, "
            "PRIMARY KEY (LogHash, LogSize))");
    // A table written before the column: its records do not know whom they left out (null).
    if (!db.HasColumn("CountedLogs", "LeftOut"))
        db.Exec("ALTER TABLE CountedLogs ADD COLUMN LeftOut LONGTEXT COLLATE NOCASE");
}

std::vector<long long> CountedLogSizes(Db& db) {
    std::vector<long long> sizes;
    Stmt st = db.Prepare("SELECT DISTINCT LogSize FROM CountedLogs ORDER BY LogSize");
    while (st.Step()) sizes.push_back(st.Int(0));
    return sizes;
}

std::optional<CountedLog> LongestCountedPrefix(Db& db, const std::vector<LogRecord>& prefixes) {
    Stmt st = db.Prepare("SELECT LeftOut FROM CountedLogs WHERE LogHash = ?1 AND LogSize = ?2");
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
        st.Reset();
        st.Bind(1, it->hash).Bind(2, it->size);
        if (!st.Step()) continue;
        CountedLog counted{*it, std::nullopt};
        if (!st.IsNull(0)) counted.leftOut = ParseLeftOut(st.Text(0));
        return counted;
    }
    return std::nullopt;
}

void RecordCountedLog(Db& db, const LogRecord& record, const std::string& name, const DateTime& when,
                      const LeftOutPlayers& leftOut, const LogRecord* before) {
    Stmt st = db.Prepare("INSERT OR IGNORE INTO CountedLogs (LogHash, LogSize, LogName, Counted, LeftOut) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)");
    st.Bind(1, record.hash).Bind(2, record.size).Bind(3, name.substr(0, 255)).Bind(4, when);
    st.Bind(5, LeftOutText(leftOut));
    st.Run();
    if (!before) return;
    Stmt old = db.Prepare("UPDATE CountedLogs SET LeftOut = NULL WHERE LogHash = ?1 AND LogSize = ?2");
    old.Bind(1, before->hash).Bind(2, before->size);
    old.Run();
}

} // namespace hm
