// Merging one player into another.
#include "store/merge.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

#include "base/console.h"
#include "base/core.h"
#include "store/db.h"
#include "store/journalguids.h"
#include "store/duplicates.h"
#include "store/mergeguid.h"

namespace hm {

namespace {


// How a merged column combines the old player's value with the new player's.
enum class Rule { Sum, Larger };

struct MergedColumn {
    std::string name;
    int type;     // adInteger, adDouble or adDate
    Rule rule;
};

// One value of a merged column; null stays apart from 0 so that a column both players leave empty stays empty.
struct Cell {
    bool null = true;
    long long whole = 0;
    double real = 0;
    DateTime date;
};

// The rows a selection found, in its order: the row id (what the writes address) and the merged columns.
struct RowSet {
    std::vector<long long> rowids;
    std::vector<std::vector<Cell>> rows;
    bool Empty() const { return rowids.empty(); }
    bool Holds(long long rowid) const {
        for (long long id : rowids)
            if (id == rowid) return true;
        return false;
    }
};

// ---- dates as day numbers (day 0 is 30 December 1899, the time the fraction of a day) ----

constexpr std::chrono::sys_days kDayZero = std::chrono::year{1899} / std::chrono::December / 30;

double DateSerial(const DateTime& t) {
    using namespace std::chrono;
    const sys_days day = year{t.year} / month{static_cast<unsigned>(t.month)} / t.day;
    return static_cast<double>((day - kDayZero).count()) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

DateTime FromDateSerial(double serial) {
    using namespace std::chrono;
    long long days = static_cast<long long>(std::floor(serial));
    long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const year_month_day ymd{kDayZero + std::chrono::days{days}};
    return DateTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(seconds / 3600),
                    static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

bool EarlierDate(const DateTime& a, const DateTime& b) {
    auto tie = [](const DateTime& d) { return std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second); };
    return tie(a) < tie(b);
}

// ---- the columns and rows of a merge ----

// The columns of a table that take part: whole numbers other than player_id and self-numbered columns, every
// double and every date. longest and kkkkk keep the larger value, the others are summed.
std::vector<MergedColumn> MergedColumns(Db& db, const ColumnNames& c, std::string_view table) {
    std::vector<MergedColumn> out;
    for (const ColumnInfo& col : db.Columns(table)) {
        const bool takesPart = col.type == adInteger ? !col.autoIncrement && !IEquals(col.name, c.CryptPlayerId)
                                                     : col.type == adDouble || col.type == adDate;
        if (!takesPart) continue;
        const bool larger = IEquals(col.name, c.CryptLongest) || IEquals(col.name, c.CryptLastPlayed);
        out.push_back({col.name, col.type, larger ? Rule::Larger : Rule::Sum});
    }
    return out;
}

// The select list of a set: the row id, then the merged columns, each prefixed with the table's alias.
std::string SelectList(const std::string& alias, const std::vector<MergedColumn>& cols) {
    std::string list = alias + "rowid";
    for (const MergedColumn& col : cols) list += ", " + alias + QuoteIdent(col.name);
    return list;
}

// Runs a selection (?1 the key, ?2 the number when the entry has one) and reads its rows.
RowSet ReadSet(Db& db, const std::string& sql, const std::vector<MergedColumn>& cols, const std::string& key,
               int32_t playerId) {
    Stmt s = db.Prepare(sql);
    s.Bind(1, key);
    if (playerId != 0) s.Bind(2, playerId);
    RowSet set;
    while (s.Step()) {
        set.rowids.push_back(s.Int(0));
        std::vector<Cell>& row = set.rows.emplace_back(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            Cell& cell = row[i];
            if (cols[i].type == adDate) {
                cell.null = !s.Date(at, cell.date);
                continue;
            }
            cell.null = s.IsNull(at);
            if (cols[i].type == adInteger) cell.whole = s.Int(at);
            else cell.real = s.Double(at);
        }
    }
    return set;
}

// The condition of an entry's selection on a table alias: its key and, when it has one, its number.
std::string EntryCondition(const std::string& alias, const ColumnNames& c, int32_t playerId) {
    std::string where = alias + QuoteIdent(c.CryptAttacker) + " = ?1";
    if (playerId != 0) where += " AND " + alias + QuoteIdent(c.CryptPlayerId) + " = ?2";
    return where;
}

// Adds one value of the old player to the new player's by the column's rule.
void Combine(Cell& into, const Cell& from, const MergedColumn& col) {
    if (from.null) return;
    if (col.rule == Rule::Larger) {
        const bool smaller = into.null || (col.type == adInteger ? into.whole < from.whole
                                           : col.type == adDouble ? into.real < from.real
                                                                  : EarlierDate(into.date, from.date));
        if (smaller) into = from;
        return;
    }
    if (into.null) {
        into = from;
        return;
    }
    if (col.type == adInteger) into.whole += from.whole;
    else if (col.type == adDouble) into.real += from.real;
    else into.date = FromDateSerial(DateSerial(into.date) + DateSerial(from.date));
}

// The first row of the new set with every row of the old set added.
std::vector<Cell> MergedRow(const RowSet& oldSet, const RowSet& newSet, const std::vector<MergedColumn>& cols,
                            const std::string& table) {
    if (oldSet.Empty() || newSet.Empty())
        throw DbError("No current row in " + table + " for one of the two players", SQLITE_NOTFOUND);
    std::vector<Cell> merged = newSet.rows.front();
    for (const std::vector<Cell>& row : oldSet.rows)
        for (size_t i = 0; i < cols.size(); ++i) Combine(merged[i], row[i], cols[i]);
    return merged;
}

void WriteRow(Db& db, const std::string& table, const std::vector<MergedColumn>& cols, const std::vector<Cell>& row,
              long long rowid) {
    if (cols.empty()) return;
    std::string sql = "UPDATE " + QuoteIdent(table) + " SET ";
    for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + QuoteIdent(cols[i].name) + " = ?";
    sql += " WHERE rowid = ?";
    Stmt s = db.Prepare(sql);
    int at = 1;
    for (size_t i = 0; i < cols.size(); ++i, ++at) {
        const Cell& cell = row[i];
        if (cell.null) s.BindNull(at);
        else if (cols[i].type == adInteger) s.Bind(at, cell.whole);
        else if (cols[i].type == adDouble) s.Bind(at, cell.real);
        else s.Bind(at, cell.date);
    }
    s.Bind(at, rowid);
    s.Run();
}

// The merged value of a column by name, as a number (0 when the column is absent or empty).
double NumberOf(const std::vector<MergedColumn>& cols, const std::vector<Cell>& row, const std::string& name) {
    for (size_t i = 0; i < cols.size(); ++i) {
        if (!IEquals(cols[i].name, name) || row[i].null) continue;
        return cols[i].type == adInteger ? static_cast<double>(row[i].whole) : row[i].real;
    }
    return 0;
}

// A quotient rounded to the nearest whole number, an exact half to the even neighbour.
long long RoundHalfEven(double v) {
    const double r = std::nearbyint(v);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) throw DbError("Overflow", SQLITE_RANGE);
    return static_cast<long long>(r);
}

// The six sets of a merge, read by step 2.
struct MergeSets {
    std::vector<MergedColumn> playerCols, weaponCols, mapCols;
    RowSet oldMaps, newMaps, oldPlayers, newPlayers, oldWeapons, newWeapons;
};

void ReadMapSets(Db& db, const ColumnNames& c, const std::string& oldKey, const std::string& newKey,
                 const PlayerRecord& oldEntry, const PlayerRecord& newEntry, MergeSets& sets) {
    sets.mapCols = MergedColumns(db, c, "MapPlayed");
    auto sql = [&](int32_t playerId) {
        return "SELECT " + SelectList("m.", sets.mapCols) + " FROM MapPlayed AS m INNER JOIN tbJeu AS j ON m." +
               QuoteIdent(c.CryptPlayerId) + " = j." + QuoteIdent(c.CryptPlayerId) + " WHERE " +
               EntryCondition("j.", c, playerId) + " ORDER BY j." + QuoteIdent(c.CryptLastPlayed) + ", j." +
               QuoteIdent(c.CryptPlayerId) + ", j." + QuoteIdent(c.CryptRound) + ", m.rowid";
    };
    sets.oldMaps = ReadSet(db, sql(oldEntry.PlayerId), sets.mapCols, oldKey, oldEntry.PlayerId);
    sets.newMaps = ReadSet(db, sql(newEntry.PlayerId), sets.mapCols, newKey, newEntry.PlayerId);
}

void ReadPlayerAndWeaponSets(Db& db, const ColumnNames& c, const std::string& oldKey, const std::string& newKey,
                             const PlayerRecord& oldEntry, const PlayerRecord& newEntry, MergeSets& sets) {
    sets.playerCols = MergedColumns(db, c, "tbJeu");
    sets.weaponCols = MergedColumns(db, c, "WeaponUsed");
    const std::string byDate =
        QuoteIdent(c.CryptLastPlayed) + ", " + QuoteIdent(c.CryptPlayerId) + ", " + QuoteIdent(c.CryptRound);
    auto players = [&](int32_t playerId) {
        return "SELECT " + SelectList("", sets.playerCols) + " FROM tbJeu WHERE " + EntryCondition("", c, playerId) +
               " ORDER BY " + byDate + ", " + QuoteIdent(c.CryptSkillPerRound) + ", " + QuoteIdent(c.CryptSkill) +
               ", rowid";
    };
    auto weapons = [&](int32_t playerId) {
        return "SELECT " + SelectList("", sets.weaponCols) + " FROM WeaponUsed WHERE " +
               EntryCondition("", c, playerId) + " ORDER BY " + byDate + ", rowid";
    };
    sets.oldPlayers = ReadSet(db, players(oldEntry.PlayerId), sets.playerCols, oldKey, oldEntry.PlayerId);
    sets.newPlayers = ReadSet(db, players(newEntry.PlayerId), sets.playerCols, newKey, newEntry.PlayerId);
    sets.oldWeapons = ReadSet(db, weapons(oldEntry.PlayerId), sets.weaponCols, oldKey, oldEntry.PlayerId);
    sets.newWeapons = ReadSet(db, weapons(newEntry.PlayerId), sets.weaponCols, newKey, newEntry.PlayerId);
}

// Both entries select the same player when the row that would receive the counts is one of those that give
// them (the same name typed twice, or two spellings the database does not tell apart).
bool SamePlayer(const MergeSets& sets) {
    auto overlaps = [](const RowSet& oldSet, const RowSet& newSet) {
        return !newSet.Empty() && oldSet.Holds(newSet.rowids.front());
    };
    return overlaps(sets.oldPlayers, sets.newPlayers) || overlaps(sets.oldWeapons, sets.newWeapons) ||
           overlaps(sets.oldMaps, sets.newMaps);
}

// Step 3: a player that no row carries. Empty when both were found, otherwise the message about the first missing.
Notice MissingPlayer(const MergeSets& sets, const PlayerRecord& oldEntry, const PlayerRecord& newEntry) {
    auto missing = [](const RowSet& set, const std::string& which, const std::string& name) {
        if (!set.Empty()) return Notice{};
        if (!name.empty()) return Notice{which + " name player : " + name + " unknown", ""};
        return Notice{which + " name player blank", kProgramTitle};
    };
    Notice notice = missing(sets.oldPlayers, "Old", oldEntry.Name);
    return notice.empty() ? missing(sets.newPlayers, "New", newEntry.Name) : notice;
}

} // namespace

std::string StoredPlayerKey(const std::string& name) {
    return ReplaceAll(ReplaceAll(ReplaceAll(name, "<", "&#60;"), ">", "&#62;"), " ", "&#32;");
}

bool MergeFindsTwoPlayers(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, Db& connection) {
    const std::string oldKey = StoredPlayerKey(oldEntry.Name), newKey = StoredPlayerKey(newEntry.Name);
    MergeSets sets;
    ReadMapSets(connection, app.Crypt, oldKey, newKey, oldEntry, newEntry, sets);
    ReadPlayerAndWeaponSets(connection, app.Crypt, oldKey, newKey, oldEntry, newEntry, sets);
    return MissingPlayer(sets, oldEntry, newEntry).empty() && !SamePlayer(sets);
}

MergeOutcome MergePlayers(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, Db& connection) {
    const ColumnNames& c = app.Crypt;
    Db& db = connection;
    MergeOutcome failed{MergeResult::Failed, {}};
    // A step of the merge: a database error gives message + the error's text and stops the merge.
    auto step = [&failed](const std::string& message, bool withDescription, const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const DbError& e) {
            failed.notice = {withDescription ? message + e.Description() : message, ""};
            return false;
        }
    };

    // 1. The stored keys; the merge is one unit of work from here on.
    const std::string oldKey = StoredPlayerKey(oldEntry.Name), newKey = StoredPlayerKey(newEntry.Name);
    std::optional<Transaction> unit;
    if (!step("Error opening a table", false, [&] { unit.emplace(db); })) return failed;

    // 2. The six sets.
    MergeSets sets;
    if (!step("Old format database please convert by running though compile", false,
              [&] { ReadMapSets(db, c, oldKey, newKey, oldEntry, newEntry, sets); }))
        return failed;
    if (!step("Error opening a table", false,
              [&] { ReadPlayerAndWeaponSets(db, c, oldKey, newKey, oldEntry, newEntry, sets); }))
        return failed;

    // 3. Both players must exist, and be two players.
    if (Notice missing = MissingPlayer(sets, oldEntry, newEntry); !missing.empty())
        return {MergeResult::Skipped, missing};
    if (SamePlayer(sets))
        return {MergeResult::Skipped,
                {"Old name player : " + oldEntry.Name + " and new name player : " + newEntry.Name +
                     " are the same player, nothing merged",
                 ""}};

    // 4. The player table.
    std::vector<Cell> player;
    if (!step("Error merging (2) ", true, [&] {
            player = MergedRow(sets.oldPlayers, sets.newPlayers, sets.playerCols, "tbJeu");
            WriteRow(db, "tbJeu", sets.playerCols, player, sets.newPlayers.rowids.front());
        }))
        return failed;

    // 5, 6. The new player's rounds and skill per round, then the weapon table with the same rounds.
    if (!step("Error merging (3) ", true, [&] {
            const double skill = NumberOf(sets.playerCols, player, c.CryptSkill);
            const double perRound = NumberOf(sets.playerCols, player, c.CryptSkillPerRound);
            long long rounds = static_cast<long long>(NumberOf(sets.playerCols, player, c.CryptRound));
            if (!app.frmMain.CorrectRoundCount1.ticked() && perRound != 0)
                rounds = RoundHalfEven(skill / perRound) + 1;
            if (rounds <= 0) rounds = 1;
            db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptRound) + " = ?1, " +
                       QuoteIdent(c.CryptSkillPerRound) + " = ?2 WHERE rowid = ?3")
                .Bind(1, rounds)
                .Bind(2, skill / static_cast<double>(rounds))
                .Bind(3, sets.newPlayers.rowids.front())
                .Run();
            const std::vector<Cell> weapon = MergedRow(sets.oldWeapons, sets.newWeapons, sets.weaponCols, "WeaponUsed");
            WriteRow(db, "WeaponUsed", sets.weaponCols, weapon, sets.newWeapons.rowids.front());
            db.Prepare("UPDATE WeaponUsed SET " + QuoteIdent(c.CryptRound) + " = ?1 WHERE rowid = ?2")
                .Bind(1, rounds)
                .Bind(2, sets.newWeapons.rowids.front())
                .Run();
        }))
        return failed;

    // 7. The map table (nothing to add when it holds no count column).
    if (!step("Error merging (4) ", true, [&] {
            if (sets.mapCols.empty()) return;
            const std::vector<Cell> map = MergedRow(sets.oldMaps, sets.newMaps, sets.mapCols, "MapPlayed");
            WriteRow(db, "MapPlayed", sets.mapCols, map, sets.newMaps.rowids.front());
        }))
        return failed;

    // 8, 9. The old player's rows go and the journals take the new key. A failure here undoes the whole merge
    // and closes the connection.
    auto final = [&](const std::string& message, const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const DbError& e) {
            try {
                unit->Rollback();
            } catch (const DbError&) {
            }
            unit.reset();
            db.Close();
            failed.notice = {message + e.Description(), ""};
            return false;
        }
    };
    const std::string key = QuoteIdent(c.CryptAttacker);
    auto deleteOld = [&](const std::string& table) {
        Stmt s = db.Prepare("DELETE FROM " + table + " WHERE " + EntryCondition("", c, oldEntry.PlayerId));
        s.Bind(1, oldKey);
        if (oldEntry.PlayerId != 0) s.Bind(2, oldEntry.PlayerId);
        s.Run();
    };
    auto rename = [&](const std::string& table, const std::string& column) {
        db.Prepare("UPDATE " + table + " SET " + QuoteIdent(column) + " = ?1 WHERE " + QuoteIdent(column) + " = ?2")
            .Bind(1, newKey)
            .Bind(2, oldKey)
            .Run();
    };
    // The key row stays when the new player keeps the same key (two rows of one name told apart by number).
    const bool done =
        final("Error merging : DELETE FROM tbattacker ",
              [&] {
                  db.Prepare("DELETE FROM tbattacker WHERE " + key + " = ?1 AND NOT (" + key + " = ?2)")
                      .Bind(1, oldKey)
                      .Bind(2, newKey)
                      .Run();
              }) &&
        final("Error merging : DELETE FROM tbjeu ", [&] { deleteOld("tbJeu"); }) &&
        final("Error merging : DELETE FROM WeaponUsed", [&] { deleteOld("WeaponUsed"); }) &&
        final("Error merging : DELETE FROM MapPlayed", [&] { deleteOld("MapPlayed"); }) &&
        final("Error merging : UPDATE AllKills SET [Killer]= ", [&] { rename("AllKills", "Killer"); }) &&
        final("Error merging : UPDATE AllKills SET [Victim]= ", [&] { rename("AllKills", "Victim"); }) &&
        final("Error merging : UPDATE GameAction SET [Player]= ",
              [&] {
                  rename("GameAction", "Player");
                  NoteJournalRowsRenamed(db, oldKey, newKey);
              }) &&
        final("Error merging : COMMIT ", [&] { unit->Commit(); });
    if (!done) return failed;

    // 10.
    return {MergeResult::Merged, {"player stats successfully merged", ""}};
}

} // namespace hm
