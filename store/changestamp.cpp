// The change stamp of a statistics database (table ChangeStamp), and the file change counter that shows the
// commits of programs that draw no stamp.
#include "store/changestamp.h"

#include <sqlite3.h>

#include "store/db.h"

namespace hm {

namespace {

constexpr const char* kNewToken = "lower(hex(randomblob(16)))";
constexpr const char* kCounterColumn = "FileCounter";

bool HasStamp(Db& db) { return db.HasTable(kChangeStampTable) && !ReadChangeStamp(db).empty(); }

// The counter the last unit of work of this program left; -1 when the row has none.
long long RecordedCounter(Db& db) {
    if (!db.HasColumn(kChangeStampTable, kCounterColumn)) return -1;
    Stmt st = db.Prepare(std::string("SELECT ") + kCounterColumn + " FROM " + kChangeStampTable +
                         " ORDER BY rowid LIMIT 1");
    return st.Step() && !st.IsNull(0) ? st.Int(0) : -1;
}

// The counter a commit leaves: one more, within the header's four bytes.
long long NextCounter(long long counter) { return (counter + 1) & 0xffffffffLL; }

} // namespace

void EnsureChangeStamp(Db& db) {
    if (HasStamp(db) && db.HasColumn(kChangeStampTable, kCounterColumn)) return;
    Transaction unit(db);
    const std::string table = kChangeStampTable;
    db.Exec("CREATE TABLE IF NOT EXISTS " + table + " (Token VARCHAR(32) NOT NULL, " + kCounterColumn + " INTEGER)");
    if (!db.HasColumn(table, kCounterColumn)) db.Exec("ALTER TABLE " + table + " ADD COLUMN " + kCounterColumn + " INTEGER");
    if (ReadChangeStamp(db).empty()) {
        db.Exec("DELETE FROM " + table);
        db.Exec("INSERT INTO " + table + " (Token) VALUES (" + kNewToken + ")");
    }
    unit.Commit();
}

std::string ReadChangeStamp(Db& db) {
    if (!db.HasTable(kChangeStampTable)) return {};
    Stmt st = db.Prepare(std::string("SELECT Token FROM ") + kChangeStampTable + " ORDER BY rowid LIMIT 1");
    return st.Step() ? st.Text(0) : std::string();
}

long long FileChangeCounter(Db& db) {
    sqlite3_file* file = nullptr;
    if (!db.IsOpen() || sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return -1;
    // Through the connection's own file: a descriptor of our own, once closed, would drop SQLite's locks.
    unsigned char bytes[4] = {};
    if (file->pMethods->xRead(file, bytes, 4, 24) != SQLITE_OK) return -1;
    return (static_cast<long long>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

StampReading ReadStamp(Db& db) {
    const bool own = !db.InTransaction();
    if (own) db.Exec("BEGIN");
    StampReading r;
    try {
        r.token = ReadChangeStamp(db);   // the first read: from here on no other program commits until the end
        if (!r.token.empty()) {
            r.counter = FileChangeCounter(db);
            r.changedElsewhere = r.counter >= 0 && RecordedCounter(db) != r.counter;
        }
    } catch (...) {
        if (own && db.InTransaction()) db.Exec("ROLLBACK");
        throw;
    }
    if (own) db.Exec("COMMIT");
    return r;
}

void StampCommittingUnit(Db& db, bool changes, long long counterAtStart) {
    if (!db.HasTable(kChangeStampTable)) return;
    const std::string table = kChangeStampTable;
    const bool counted = db.HasColumn(table, kCounterColumn);
    const bool elsewhere = counterAtStart >= 0 && counted && RecordedCounter(db) != counterAtStart;
    const std::string& followed = db.FollowedChangeStamp();
    const long long followedCounter = db.FollowedCounter();
    const bool follows = !followed.empty() && ReadChangeStamp(db) == followed &&
                         (followedCounter >= 0 ? followedCounter == counterAtStart : !elsewhere);
    if (changes || elsewhere) db.Exec("UPDATE " + table + " SET Token = " + kNewToken);
    if (counted && counterAtStart >= 0)
        db.Exec("UPDATE " + table + " SET " + kCounterColumn + " = " + std::to_string(NextCounter(counterAtStart)));
    if (follows) db.FollowChangeStamp(ReadChangeStamp(db), counterAtStart >= 0 ? NextCounter(counterAtStart) : -1);
    else db.FollowChangeStamp(std::string());
}

void CarryStampIntoCopy(Db& copy, long long counter) {
    if (counter < 0 || !copy.HasTable(kChangeStampTable) || RecordedCounter(copy) != counter) return;
    copy.Exec(std::string("UPDATE ") + kChangeStampTable + " SET " + kCounterColumn + " = " +
              std::to_string(NextCounter(counter)));
}

std::string StampFollowedToNow(Db& db) {
    const std::string now = ReadChangeStamp(db);
    return !now.empty() && now == db.FollowedChangeStamp() ? now : std::string();
}

} // namespace hm
