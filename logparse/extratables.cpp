// The kill journal of a parsing pass: AllKills and GameAction rows written as the lines are added, GUIDs stamped.
#include "logparse/extratables.h"

#include <algorithm>
#include <limits>

#include "base/machinethreads.h"
#include "logparse/players.h"

namespace hm {

namespace {

// AddKill and AddAction flush the moment a batch holds this many rows, so a full AllKills batch
// binds 64 * 11 = 704 parameters.
constexpr size_t kBatchRows = 64;   // rows per INSERT statement
constexpr unsigned kSortThreads = 4;   // threads that sort the rows of an index made anew
// Marks a text id in slotOfText_ whose name slot has not been looked up yet.
constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();
// The upper row-id bound StampRange uses to reach every row after the earlier ones.
constexpr long long kLastRow = std::numeric_limits<long long>::max();

// The INSERT has one "(?,...)" group per row with unnumbered placeholders. For example, 2 columns
// and 3 rows give "VALUES (?,?),(?,?),(?,?)", so Insert binds parameter i+1 to the batch's i-th
// id.
std::string InsertSql(const char* table, const char* columns, size_t columnCount, size_t rows) {
    std::string one = "(?";
    for (size_t c = 1; c < columnCount; ++c) one += ",?";
    one += ")";
    std::string sql = std::string("INSERT INTO ") + table + " (" + columns + ") VALUES " + one;
    for (size_t r = 1; r < rows; ++r) sql += "," + one;
    return sql;
}

// The table, name column and GUID column of each name column of the journal.
struct NameColumnSql {
    const char* table;
    const char* name;
    const char* guid;
};
// Indexed by NameColumn, so its order must follow kKiller, kVictim, kPlayer.
constexpr NameColumnSql kColumnSql[] = {
    {"AllKills", "Killer", "KillerGUID"}, {"AllKills", "Victim", "VictimGUID"}, {"GameAction", "Player", "GuID"}};

// A text with no byte at or above 0x80 reads the same in CP1252 and UTF-8, so it needs no
// conversion.
bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

ExtraTablesWriter::ExtraTablesWriter(Db& db) : db_(db), known_(db) {
    kills_ = {"AllKills",
              "VictimGUID, KillerGUID, VictimTeam, KillerTeam, Victim, Killer, Weapon, Mod, Map, GameType, "
              "BodyLocation",
              kKillColumns, {}, {}, 0};
    actions_ = {"GameAction", "GuID, Team, Player, Objective, Map, GameType", kActionColumns, {}, {}, 0};
    lastEarlierKill_ = db.QueryInt("SELECT MAX(rowid) FROM AllKills");
    lastEarlierAction_ = db.QueryInt("SELECT MAX(rowid) FROM GameAction");
    // An empty table takes the pass's rows faster without its indexes, which are then made once from the rows,
    // sorted: the same indexes, without adding every row to them one by one.
    std::vector<std::string> aside;
    for (const char* table : {"AllKills", "GameAction"}) {
        // Only a table with no rows before the pass has its indexes put aside; a table that
        // already has rows keeps them.
        if ((std::string_view(table) == "AllKills" ? lastEarlierKill_ : lastEarlierAction_) != 0) continue;
        Stmt indexes = db.Prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                                  "sql IS NOT NULL ORDER BY rowid");
        indexes.Bind(1, table);
        // Names are collected for dropping and the CREATE statements for Write to run again. The
        // "sql IS NOT NULL" filter leaves out automatic indexes, which have no statement.
        while (indexes.Step()) {
            aside.push_back(indexes.Text(0));
            laterIndexes_.push_back(indexes.Text(1));
        }
    }
    for (const std::string& name : aside) db.Exec("DROP INDEX " + QuoteIdent(name));
}

// Fills utf8_ in id order up to the id asked for, so each text is checked and converted once. A
// converted copy sits in a deque, so the views already handed out stay valid as it grows.
std::string_view ExtraTablesWriter::Utf8(TextId id) {
    while (utf8_.size() <= id) {
        const std::string_view text = table_->Text(static_cast<TextId>(utf8_.size()));
        if (IsAscii(text)) {
            utf8_.push_back(text);   // the same bytes, kept by the pool
        } else {
            converted_.push_back(Cp1252ToUtf8(text));
            utf8_.push_back(converted_.back());
        }
    }
    return utf8_[id];
}

// Names are keyed by NoCaseKey, so spellings differing only in ASCII case share a slot, and names_
// keeps the first spelling seen.
uint32_t ExtraTablesWriter::NameSlot(std::string_view name) {
    auto [it, added] = slotOfName_.try_emplace(NoCaseKey(name), static_cast<uint32_t>(names_.size()));
    if (added) names_.emplace_back(name);
    return it->second;
}

// Caches each text id's slot, so folding and the map look-up run once per distinct text.
uint32_t ExtraTablesWriter::NameSlot(TextId name) {
    if (name >= slotOfText_.size()) slotOfText_.resize(static_cast<size_t>(name) + 1, kNoSlot);
    uint32_t& slot = slotOfText_[name];
    if (slot == kNoSlot) slot = NameSlot(table_->Text(name));
    return slot;
}

void ExtraTablesWriter::StartRow() {
    // The first row fixes firstEntry_ as the kill-table count before its entry, since each row
    // belongs to the entry added next.
    if (rows_++ == 0) firstEntry_ = table_->Count();
}

// Keeps the GUID of the name's first row in this column; any later row with a different id sets
// mixed. Equal ids mean byte-equal texts.
void ExtraTablesWriter::Note(NameColumn column, TextId name, TextId guid) {
    const uint32_t slot = NameSlot(name);
    std::vector<Held>& held = held_[column];
    if (slot >= held.size()) held.resize(static_cast<size_t>(slot) + 1);
    Held& h = held[slot];
    if (h.guid == TextPool::kNoId) h.guid = guid;
    else if (h.guid != guid) h.mixed = true;
}

void ExtraTablesWriter::AddKill(const KillRow& row) {
    StartRow();
    Note(kVictim, row[4], row[0]);
    Note(kKiller, row[5], row[1]);
    kills_.ids.insert(kills_.ids.end(), row.begin(), row.end());
    if (kills_.ids.size() == kBatchRows * kKillColumns) Flush(kills_);
}

void ExtraTablesWriter::AddAction(const ActionRow& row) {
    StartRow();
    Note(kPlayer, row[2], row[0]);
    actions_.ids.insert(actions_.ids.end(), row.begin(), row.end());
    if (actions_.ids.size() == kBatchRows * kActionColumns) Flush(actions_);
}

// Binds the first `rows` rows' ids as UTF-8, then runs and rewinds the statement so a cached one
// can be reused.
void ExtraTablesWriter::Insert(Batch& batch, size_t rows, Stmt& st) {
    const size_t n = rows * batch.columnCount;
    for (size_t i = 0; i < n; ++i) st.BindUtf8(static_cast<int>(i + 1), Utf8(batch.ids[i]));
    st.Run();
    st.Rewind();
    // One statement's rows take consecutive row ids.
    if (batch.firstRow == 0) batch.firstRow = db_.LastInsertId() - static_cast<long long>(rows) + 1;
}

// Full batches reuse one prepared statement. A remainder, flushed by Write, gets a statement sized
// to it; for example, 10 leftover rows get a 10-group INSERT.
void ExtraTablesWriter::Flush(Batch& batch) {
    const size_t rows = batch.ids.size() / batch.columnCount;
    if (rows == kBatchRows) {
        if (!batch.full)
            batch.full = db_.Prepare(InsertSql(batch.table, batch.columns, batch.columnCount, kBatchRows));
        Insert(batch, rows, batch.full);
    } else if (rows > 0) {
        Stmt last = db_.Prepare(InsertSql(batch.table, batch.columns, batch.columnCount, rows));
        Insert(batch, rows, last);
    }
    batch.ids.clear();
}

void ExtraTablesWriter::Write() {
    Flush(kills_);
    Flush(actions_);
    // Nothing needs remaking when both tables had rows at construction.
    if (laterIndexes_.empty()) return;
    // The indexes sort the rows on threads of SQLite's own (the passes over a 50 MB log: 1.1 s -> 0.8 s).
    db_.Exec("PRAGMA threads = " + std::to_string(std::min(MachineThreads(), kSortThreads)));
    // Each index put aside is made again from its saved statement once all rows are in, then
    // SQLite's sorting threads are set back to 0.
    for (const std::string& sql : laterIndexes_) db_.Exec(sql);
    db_.Exec("PRAGMA threads = 0");
    laterIndexes_.clear();
}

// A later call for the same slot overwrites the stamp. guidId is kNoId when no kill-table text
// spells the GUID; PassDiffers then reports every row of the name as differing.
void ExtraTablesWriter::Stamp(std::string_view name, std::string_view guid) {
    const uint32_t slot = NameSlot(name);
    if (slot >= stamps_.size()) stamps_.resize(static_cast<size_t>(slot) + 1);
    StampOf& s = stamps_[slot];
    s.stamped = true;
    s.guid = guid;
    s.guidId = table_ ? table_->Find(guid) : TextPool::kNoId;
}

bool ExtraTablesWriter::PassDiffers(NameColumn column, uint32_t slot, TextId guid) const {
    const std::vector<Held>& held = held_[column];
    // A name with no row in the column never differs, so a stamp writes nothing there.
    if (slot >= held.size() || held[slot].guid == TextPool::kNoId) return false;
    return held[slot].mixed || held[slot].guid != guid;
}

void ExtraTablesWriter::StampRange(NameColumn column, uint32_t slot, long long after, long long upTo) {
    Stmt& range = range_[column];
    if (!range) {
        const NameColumnSql& c = kColumnSql[column];
        // "IS NOT ?1 COLLATE BINARY" skips rows that already carry the GUID byte for byte. The
        // name match follows the column's own comparison.
        range = db_.Prepare(std::string("UPDATE ") + c.table + " SET " + c.guid + " = ?1 WHERE " + c.name +
                            " = ?2 AND rowid > ?3 AND rowid <= ?4 AND " + c.guid + " IS NOT ?1 COLLATE BINARY");
    }
    range.Reset();
    range.Bind(1, stamps_[slot].guid).Bind(2, names_[slot]).Bind(3, after).Bind(4, upTo);
    range.Run();
}

void ExtraTablesWriter::StampPassKills() {
    bool any = false;
    // This first pass looks for any stamped name whose pass rows differ; when none does, the walk
    // over the entries is skipped entirely.
    for (uint32_t slot = 0; slot < stamps_.size() && !any; ++slot) {
        const StampOf& s = stamps_[slot];
        any = s.stamped && (PassDiffers(kKiller, slot, s.guidId) || PassDiffers(kVictim, slot, s.guidId));
    }
    if (!any) return;
    const char* guidColumn[] = {"KillerGUID", "VictimGUID"};
    for (int i = 0; i < 2; ++i)
        if (!row_[i])
            row_[i] = db_.Prepare(std::string("UPDATE AllKills SET ") + guidColumn[i] + " = ?1 WHERE rowid = ?2");
    // The pass's kill entries have their rows in order, from the first row on.
    long long row = kills_.firstRow;
    // Action entries are skipped so `row` advances once per kill entry. This relies on every entry
    // from firstEntry_ on having its AllKills row in that order.
    for (size_t i = firstEntry_; i < table_->Count(); ++i) {
        const KillEntry& e = (*table_)[i];
        if (e.IsAction()) continue;
        const std::pair<TextId, TextId> sides[] = {{e.Killer, e.KillerGuid}, {e.Victim, e.VictimGuid}};
        for (int side = 0; side < 2; ++side) {
            const uint32_t slot = NameSlot(sides[side].first);
            // Skips unstamped names and any side whose entry already holds the stamp's GUID id.
            if (slot >= stamps_.size() || !stamps_[slot].stamped || sides[side].second == stamps_[slot].guidId)
                continue;
            row_[side].Reset();
            row_[side].Bind(1, stamps_[slot].guid).Bind(2, row).Run();
        }
        ++row;
    }
}

void ExtraTablesWriter::KeepKnownGuids() {
    for (uint32_t slot = 0; slot < names_.size(); ++slot) {
        // Stamped names are left to WriteStamps. For the rest, the recorded GUID is kept only if
        // every pass row of the name, in all three columns, holds it.
        if (slot < stamps_.size() && stamps_[slot].stamped) continue;
        bool wrote = false;
        for (const std::vector<Held>& held : held_)
            wrote = wrote || (slot < held.size() && held[slot].guid != TextPool::kNoId);
        if (!wrote) continue;
        // Rows of the name as read: its rows still carry one GUID only if all of them carry the one known.
        const std::optional<std::string> known = known_.Known(names_[slot]);
        if (!known) continue;
        const TextId id = table_->Find(*known);
        // kNoId means no kill-table text spells the recorded GUID, so the pass's rows cannot hold
        // it.
        if (id == TextPool::kNoId || PassDiffers(kKiller, slot, id) || PassDiffers(kVictim, slot, id) ||
            PassDiffers(kPlayer, slot, id))
            known_.Forget(names_[slot]);
    }
}

void ExtraTablesWriter::WriteStamps() {
    for (uint32_t slot = 0; slot < stamps_.size(); ++slot) {
        const StampOf& s = stamps_[slot];
        if (!s.stamped) continue;
        // The earlier rows, when the GUID they carry is not the stamp's (or not known).
        const std::optional<std::string> known = known_.Known(names_[slot]);
        // Earlier rows are rewritten only when the recorded GUID is missing or differs. The record
        // is then set, so the next pass skips those rows.
        if (!known || *known != s.guid) {
            for (NameColumn column : {kKiller, kVictim, kPlayer})
                if (LastEarlier(column) > 0) StampRange(column, slot, 0, LastEarlier(column));
            known_.Set(names_[slot], s.guid);
        }
        // The pass's action rows are few: an indexed update of the name's rows of the pass.
        if (PassDiffers(kPlayer, slot, s.guidId)) StampRange(kPlayer, slot, lastEarlierAction_, kLastRow);
    }
    // The pass's kill rows are fixed row by row from their entries. KeepKnownGuids runs last
    // because it skips names stamped above.
    StampPassKills();
    KeepKnownGuids();
}

} // namespace hm
