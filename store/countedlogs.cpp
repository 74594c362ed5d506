// The record of the logs already counted into a database (table CountedLogs).
#include "store/countedlogs.h"

#include <xxhash.h>

#include <cstdio>
#include <memory>
#include <new>

#include "base/textutil.h"
#include "store/db.h"

namespace hm {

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

void EnsureCountedLogsTable(Db& db) {
    db.Exec("CREATE TABLE IF NOT EXISTS CountedLogs (LogHash VARCHAR(32) COLLATE NOCASE NOT NULL, "
            "LogSize INTEGER NOT NULL, LogName VARCHAR(255) COLLATE NOCASE, "
            "Counted DATETIME DEFAULT '1962-12-13 00:00:00', PRIMARY KEY (LogHash, LogSize))");
}

bool IsLogCounted(Db& db, const LogRecord& record) {
    Stmt st = db.Prepare("SELECT 1 FROM CountedLogs WHERE LogHash = ?1 AND LogSize = ?2");
    st.Bind(1, record.hash).Bind(2, record.size);
    return st.Step();
}

void RecordCountedLog(Db& db, const LogRecord& record, const std::string& name, const DateTime& when) {
    Stmt st = db.Prepare(
        "INSERT OR IGNORE INTO CountedLogs (LogHash, LogSize, LogName, Counted) VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, record.hash).Bind(2, record.size).Bind(3, name.substr(0, 255)).Bind(4, when);
    st.Run();
}

} // namespace hm
