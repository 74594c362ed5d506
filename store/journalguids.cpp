// The GUID every journal row of a name carries, where it is known (table JournalGuids).
#include "store/journalguids.h"

namespace hm {

namespace {
constexpr const char* kTable = "JournalGuids";
}

JournalGuids::JournalGuids(Db& db) : db_(db) {
    db.Exec("CREATE TABLE IF NOT EXISTS JournalGuids (Name VARCHAR(90) COLLATE NOCASE NOT NULL PRIMARY KEY, "
            "Guid VARCHAR(90) COLLATE NOCASE)");
}

std::optional<std::string> JournalGuids::Known(std::string_view name) {
    if (!known_) known_ = db_.Prepare("SELECT Guid FROM JournalGuids WHERE Name = ?1");
    known_.Reset();
    known_.Bind(1, name);
    if (!known_.Step() || known_.IsNull(0)) return std::nullopt;
    return known_.Text(0);
}

void JournalGuids::Set(std::string_view name, std::string_view guid) {
    if (!set_) set_ = db_.Prepare("INSERT OR REPLACE INTO JournalGuids (Name, Guid) VALUES (?1, ?2)");
    set_.Reset();
    set_.Bind(1, name).Bind(2, guid).Run();
}

void JournalGuids::Forget(std::string_view name) {
    if (!forget_) forget_ = db_.Prepare("DELETE FROM JournalGuids WHERE Name = ?1");
    forget_.Reset();
    forget_.Bind(1, name).Run();
}

void NoteJournalRowsRenamed(Db& db, const std::string& from, const std::string& to) {
    if (!db.HasTable(kTable)) return;
    JournalGuids guids(db);
    const std::optional<std::string> a = guids.Known(from), b = guids.Known(to);
    guids.Forget(from);
    guids.Forget(to);
    // Both names' rows carried the same GUID (compared byte for byte, as the stamps compare it): they still do.
    if (a && b && *a == *b) guids.Set(to, *b);
}

} // namespace hm
