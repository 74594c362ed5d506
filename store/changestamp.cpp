// The change stamp of a statistics database (table ChangeStamp).
#include "store/changestamp.h"

#include "store/db.h"

namespace hm {

namespace {

constexpr const char* kNewToken = "lower(hex(randomblob(16)))";

bool HasStamp(Db& db) { return db.HasTable(kChangeStampTable) && !ReadChangeStamp(db).empty(); }

} // namespace

void EnsureChangeStamp(Db& db) {
    if (HasStamp(db)) return;
    Transaction unit(db);
    db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kChangeStampTable + " (Token VARCHAR(32) NOT NULL)");
    db.Exec(std::string("DELETE FROM ") + kChangeStampTable);
    db.Exec(std::string("INSERT INTO ") + kChangeStampTable + " (Token) VALUES (" + kNewToken + ")");
    unit.Commit();
}

std::string ReadChangeStamp(Db& db) {
    if (!db.HasTable(kChangeStampTable)) return {};
    Stmt st = db.Prepare(std::string("SELECT Token FROM ") + kChangeStampTable + " ORDER BY rowid LIMIT 1");
    return st.Step() ? st.Text(0) : std::string();
}

void RenewChangeStamp(Db& db) {
    if (!db.HasTable(kChangeStampTable)) return;
    const bool follows = !db.FollowedChangeStamp().empty() && ReadChangeStamp(db) == db.FollowedChangeStamp();
    db.Exec(std::string("UPDATE ") + kChangeStampTable + " SET Token = " + kNewToken);
    db.FollowChangeStamp(follows ? ReadChangeStamp(db) : std::string());
}

std::string StampFollowedToNow(Db& db) {
    const std::string now = ReadChangeStamp(db);
    return !now.empty() && now == db.FollowedChangeStamp() ? now : std::string();
}

} // namespace hm
