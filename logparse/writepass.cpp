// The closing stages of a parsing pass.
#include "logparse/writepass.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "base/textutil.h"
#include "logparse/counters.h"
#include "logparse/extratables.h"
#include "store/playerrecord.h"
#include "logparse/players.h"
#include "logparse/progress.h"
#include "store/db.h"
#include "store/merge.h"
#include "store/mergeguid.h"
#include "store/schema.h"

namespace hm {

namespace {

std::string Q(const std::string& name) { return QuoteIdent(name); }
const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// ---- the count columns of one player table and the statements that write them ----

// One player table's count columns (each once, named without regard to case), the deltas of the row being
// written, and the two statements, each prepared once: the UPDATE that adds every delta to a row (a column whose
// delta is 0 gets 0 added, as the pass writes every count column) and the INSERT of a whole new row.
class CountWriter {
public:
    // setClause: the SET terms that come first (may be empty), with the parameters ?1 .. ?setParams.
    CountWriter(Db& db, std::string table, std::string rowIdColumn, std::string setClause, int setParams)
        : db_(db), table_(std::move(table)), rowId_(std::move(rowIdColumn)), setClause_(std::move(setClause)),
          setParams_(setParams) {}

    const std::string& Table() const { return table_; }

    // The slot of a column, added when new.
    int Slot(const std::string& column) {
        auto [it, added] = slots_.try_emplace(NoCaseKey(column), static_cast<int>(names_.size()));
        if (added) {
            names_.push_back(column);
            delta_.push_back(0);
        }
        return it->second;
    }
    int Find(const std::string& column) const {
        auto it = slots_.find(NoCaseKey(column));
        return it == slots_.end() ? -1 : it->second;
    }
    // The slots added so far are the table's fixed counts; the ones added after them are item counts.
    void FixSlots() { fixedCount_ = static_cast<int>(names_.size()); }

    void Add(int slot, long long n) {
        if (n == 0) return;
        delta_[static_cast<size_t>(slot)] += n;
        if (slot >= fixedCount_) itemDeltas_ = true;
    }
    // Whether an item count of the row would change.
    bool HasItemDeltas() const { return itemDeltas_; }
    long long Delta(int slot) const { return delta_[static_cast<size_t>(slot)]; }

    // The UPDATE, its SET parameters still to bind (?1 .. ?setParams); Run() binds the deltas and the row id, runs
    // it and clears the deltas.
    Stmt& Prepare() {
        if (!update_) {
            std::string sql = "UPDATE " + Q(table_) + " SET " + setClause_;
            int p = setParams_;
            for (size_t slot = 0; slot < names_.size(); ++slot) {
                const std::string col = Q(names_[slot]);
                sql += (slot == 0 && setClause_.empty() ? "" : ", ") + col + " = " + col + " + ?" +
                       std::to_string(++p);
            }
            update_ = db_.Prepare(sql + " WHERE " + Q(rowId_) + " = ?" + std::to_string(++p));
            updateBound_.assign(names_.size(), kUnbound);
        }
        update_.Rewind();
        return update_;
    }
    void Run(long long rowId) {
        BindDeltas(update_, setParams_, updateBound_);
        update_.Bind(setParams_ + static_cast<int>(names_.size()) + 1, rowId);
        update_.Run();
        Clear();
    }

    // The INSERT of a whole new row: the columns named first (firstParams of them, parameters ?1 .. ?firstParams,
    // bound by the caller before RunInsert), then every count column with its delta.
    Stmt& PrepareInsert(const std::string& firstColumns, int firstParams) {
        if (!insert_) {
            std::string sql = "INSERT INTO " + Q(table_) + " (" + firstColumns, values;
            for (const std::string& name : names_) sql += ", " + Q(name);
            for (int p = 1; p <= firstParams + static_cast<int>(names_.size()); ++p)
                values += (p > 1 ? ", ?" : "?") + std::to_string(p);
            insert_ = db_.Prepare(sql + ") VALUES (" + values + ")");
            insertParams_ = firstParams;
            insertBound_.assign(names_.size(), kUnbound);
        }
        insert_.Rewind();
        return insert_;
    }
    void RunInsert() {
        BindDeltas(insert_, insertParams_, insertBound_);
        insert_.Run();
        Clear();
    }

    void Clear() {
        std::fill(delta_.begin(), delta_.end(), 0);
        itemDeltas_ = false;
    }

private:
    // The deltas as parameters first + 1 on; a statement keeps its values between runs, so only the ones that
    // differ from the last run's are bound again.
    static constexpr long long kUnbound = std::numeric_limits<long long>::min();
    void BindDeltas(Stmt& s, int first, std::vector<long long>& bound) const {
        for (size_t slot = 0; slot < delta_.size(); ++slot)
            if (bound[slot] != delta_[slot]) {
                s.Bind(first + 1 + static_cast<int>(slot), delta_[slot]);
                bound[slot] = delta_[slot];
            }
    }

    Db& db_;
    std::string table_, rowId_, setClause_;
    int setParams_;
    int insertParams_ = 0;
    std::vector<std::string> names_;
    std::unordered_map<std::string, int> slots_;
    int fixedCount_ = 0;
    std::vector<long long> delta_;
    bool itemDeltas_ = false;
    Stmt update_, insert_;
    std::vector<long long> updateBound_, insertBound_;   // the values each statement holds, per slot
};

// The empty rows of a new player: tbJeu with frags 0 (the database numbers player_id), WeaponUsed with frags 0 and
// MapPlayed, both under the new player_id; every other column takes its default.
class EmptyRows {
public:
    EmptyRows(Db& db, const ColumnNames& c) : db_(db), c_(c) {}

    void Add(const std::string& name) {
        if (!jeu_) Prepare();
        jeu_.Reset();
        jeu_.Bind(1, name).Run();
        const long long id = db_.LastInsertId();
        weapon_.Reset();
        weapon_.Bind(1, name).Bind(2, id).Run();
        map_.Reset();
        map_.Bind(1, name).Bind(2, id).Run();
    }

private:
    void Prepare() {
        const std::string attacker = Q(c_.CryptAttacker), frags = Q(c_.CryptKill), id = Q(c_.CryptPlayerId);
        jeu_ = db_.Prepare("INSERT INTO tbJeu (" + frags + ", " + attacker + ") VALUES (0, ?1)");
        weapon_ =
            db_.Prepare("INSERT INTO WeaponUsed (" + frags + ", " + attacker + ", " + id + ") VALUES (0, ?1, ?2)");
        map_ = db_.Prepare("INSERT INTO MapPlayed (" + attacker + ", " + id + ") VALUES (?1, ?2)");
    }

    Db& db_;
    const ColumnNames& c_;
    Stmt jeu_, weapon_, map_;
};

// Whether a new player's rows can be written whole at once: every column of the three player tables that the
// writes add to starts at 0 (every number column's default is 0) and the GUID column's default is the empty text,
// so that the row holds what adding the empty rows and then the counts would leave.
bool RowsCanBeWrittenWhole(Db& db, const ColumnNames& c) {
    const std::unordered_set<std::string> texts = {NoCaseKey(c.CryptAttacker), NoCaseKey(c.CryptColorname),
                                                   NoCaseKey(c.CryptLowercase), NoCaseKey(c.CryptLastPlayed)};
    for (CountTable table : kCountTables)
        for (const ColumnInfo& col : db.Columns(CountTableName(table))) {
            const std::string key = NoCaseKey(col.name);
            if (col.autoIncrement || texts.count(key)) continue;
            const char* wanted = table == CountTable::Players && key == NoCaseKey(c.CryptGuid) ? "''" : "0";
            if (col.defaultValue != wanted) return false;
            if (*wanted == '0' && col.type != adInteger && col.type != adDouble) return false;
        }
    return true;
}

// Where a counter row of the matrix is added: a count table and its slot (none: the row is not written).
struct RowTarget {
    std::optional<CountTable> table;
    int slot = -1;
};

constexpr int kFiveComboSource = -1;   // the fixed column fed by the player's FiveCombo, not by a row

// ---- the writing stage ----

class StatsWriter {
public:
    StatsWriter(App& app, Db& db, const PassState& players, const StatMatrix& m, const NewPlayerRows& added,
                ExtraTablesWriter* journal)
        : app_(app), c_(app.Crypt), db_(db), players_(players), m_(m), added_(added), journal_(journal), rows_(db, c_),
          jeu_(db, CountTableName(CountTable::Players), c_.CryptPlayerId,
               Q(c_.CryptLastPlayed) + " = ?1, " + Q(c_.CryptLowercase) + " = ?2, " + Q(c_.CryptColorname) +
                   " = ?3, " + Q(c_.CryptGuid) + " = CASE WHEN " + Q(c_.CryptGuid) + " IS NULL OR ?4 THEN ?5 ELSE " +
                   Q(c_.CryptGuid) + " END, " + Q(c_.CryptLongest) + " = CASE WHEN " + Q(c_.CryptLongest) +
                   " < ?6 THEN ?6 ELSE " + Q(c_.CryptLongest) + " END",
               6),
          weapon_(db, CountTableName(CountTable::Weapons), "rowid",
                  Q(c_.CryptLastPlayed) + " = ?1, " + Q(c_.CryptRound) + " = (SELECT " + Q(c_.CryptRound) +
                      " FROM tbJeu WHERE " + Q(c_.CryptPlayerId) + " = ?2), " + Q(c_.CryptColorname) + " = ?3",
                  3),
          map_(db, CountTableName(CountTable::Maps), "rowid", "", 0) {
        PlanColumns();
        const std::string attacker = Q(c_.CryptAttacker);
        findJeu_ = db.Prepare("SELECT " + Q(c_.CryptPlayerId) + " FROM tbJeu WHERE " + attacker + " = ?1 ORDER BY " +
                              Q(c_.CryptLastPlayed) + ", " + Q(c_.CryptPlayerId) + ", " + Q(c_.CryptRound) +
                              " LIMIT 1");
        findWeapon_ = db.Prepare("SELECT rowid FROM WeaponUsed WHERE " + attacker + " = ?1 ORDER BY rowid LIMIT 1");
        findMap_ = db.Prepare("SELECT rowid FROM MapPlayed WHERE " + attacker + " = ?1 ORDER BY rowid LIMIT 1");
    }

    void Run() {
        const int32_t n = players_.NbPlayers;
        // The three row searches of every handled player whose rows exist, made before any row changes (the walk's
        // order by last update is the one the table had when the stage began). Players whose rows are still to
        // be added are grouped under the first record of their key.
        std::vector<Rows> rows(static_cast<size_t>(n));
        std::vector<size_t> groupOfRecord(static_cast<size_t>(n), kNoGroup);
        std::unordered_map<long long, size_t> groupOf;   // tbJeu row, or -1 - first record of a new key -> group
        bool othersGive = false;   // a player without counts in the pass gives his key's rows their names
        for (int32_t i = 0; i < n; ++i) {
            if (!Handled(i)) {
                othersGive = othersGive || Written(i);
                continue;
            }
            Rows& r = rows[static_cast<size_t>(i)];
            long long key;
            if (New(i)) {
                r.added = true;
                key = -1 - added_.firstOf[static_cast<size_t>(i)];
            } else {
                const std::string& name = Player(i).Name;
                r.jeu = FindRow(findJeu_, name);
                r.weapon = FindRow(findWeapon_, name);
                r.map = FindRow(findMap_, name);
                if (!r.Complete()) continue;
                key = r.jeu;
            }
            auto [it, fresh] = groupOf.try_emplace(key, groupRows_.size());
            if (fresh) groupRows_.push_back(r);
            groupOfRecord[static_cast<size_t>(i)] = it->second;
        }
        // In a pass over a grown log, the players whose entries were all counted before have no counts in it, but
        // their rows' name forms and GUID are what every player of the log under their key gives: they join the
        // set of rows of their key (one set per key, as the database compares keys).
        if (othersGive) {
            std::unordered_map<std::string, size_t> byKey;
            for (int32_t i = 0; i < n; ++i)
                if (groupOfRecord[static_cast<size_t>(i)] != kNoGroup)
                    byKey.try_emplace(NoCaseKey(Player(i).Name), groupOfRecord[static_cast<size_t>(i)]);
            for (int32_t i = 0; i < n; ++i) {
                if (Handled(i) || !Written(i)) continue;
                if (auto it = byKey.find(NoCaseKey(Player(i).Name)); it != byKey.end())
                    groupOfRecord[static_cast<size_t>(i)] = it->second;
            }
        }
        groups_.assign(groupRows_.size(), {});
        for (int32_t i = 0; i < n; ++i)
            if (const size_t g = groupOfRecord[static_cast<size_t>(i)]; g != kNoGroup) groups_[g].push_back(i);

        // The date and time of the pass, in the database's form once for every row.
        const std::string now = IsoDateText(ToLocal(app_.host.Now()));
        StageProgress bar(app_, n);
        for (int32_t i = 0; i < n; ++i) {
            if (New(i) && added_.firstOf[static_cast<size_t>(i)] == i) {
                // The first record of a new key: its rows go in whole, with the counts of every record of the key.
                auto it = groupOf.find(-1 - static_cast<long long>(i));
                AddRows(i, it == groupOf.end() ? nullptr : &groups_[it->second], now);
            }
            const size_t g = groupOfRecord[static_cast<size_t>(i)];
            if (journal_ && (Handled(i) || g != kNoGroup)) journal_->Stamp(Player(i).Name, Player(i).Guid);
            const Rows& r = rows[static_cast<size_t>(i)];
            if (Handled(i) && !r.added && !r.Complete()) {
                const PlayerRecord& p = Player(i);
                AppendWarning(app_, std::string("enreg.EOF ") + TrueFalse(r.jeu < 0) + " " + p.Name +
                                        " WeaponUsedRS.EOF " + TrueFalse(r.weapon < 0) + " MapPlayedRS.EOF " +
                                        TrueFalse(r.map < 0));
            }
            // The last record of the rows' keys: the counts of all of them go in together (new rows were written
            // with the key's first record).
            if (g != kNoGroup && !groupRows_[g].added && groups_[g].back() == i)
                WriteRows(groups_[g], groupRows_[g], now);
            bar.Step();
        }

        // Every row's Score; a row that holds it already (the new rows among them) is left as it is.
        const std::string score = Q(c_.CryptKill) + " - " + Q(c_.CryptDeath);
        db_.Exec("UPDATE tbJeu SET \"Score\" = " + score + " WHERE \"Score\" IS NOT " + score);
    }

private:
    static constexpr size_t kNoGroup = static_cast<size_t>(-1);

    struct Rows {
        long long jeu = -1, weapon = -1, map = -1;
        bool added = false;   // the rows are new: this stage writes them whole
        bool Complete() const { return jeu >= 0 && weapon >= 0 && map >= 0; }
    };

    const PlayerRecord& Player(int32_t i) const { return players_.ListePlayers[static_cast<size_t>(i)]; }
    // A player with rounds in the pass; in a pass over a grown log, one whom the entries not counted before count
    // for (they may lie in a round he was counted in already).
    bool Handled(int32_t i) const {
        return Player(i).Included && (m_.Get(kRowRounds, i) > 0 || m_.HasCounts(i));
    }
    // A player whom a pass over the whole log writes: one with rounds in the log, counted now or before.
    bool Written(int32_t i) const { return Player(i).Included && m_.Get(kRowLastRound, i) >= 0; }
    bool New(int32_t i) const { return added_.deferred && added_.firstOf[static_cast<size_t>(i)] >= 0; }

    static long long FindRow(Stmt& find, const std::string& name) {
        find.Reset();
        find.Bind(1, name);
        return find.Step() ? find.Int(0) : -1;
    }

    // The count columns of the three tables, and where each counter row of the matrix goes.
    void PlanColumns() {
        const std::pair<std::string, int> fixed[] = {
            {"Sacrifice", kRowSacrifice},
            {c_.CryptRound, kRowRounds},
            {KillColumn(c_.CryptHandbagged), kRowKHandbagged},
            {DeathColumn(c_.CryptHandbagged), kRowMHandbagged},
            {c_.CryptArtillery, kRowArtillery},
            {DeathColumn(c_.CryptRoadKill), kRowMRoadKill},
            {KillColumn(c_.CryptRoadKill), kRowKRoadKill},
            {KillColumn(c_.CryptRoasted), kRowKRoasted},
            {DeathColumn(c_.CryptRoasted), kRowMRoasted},
            {c_.CryptGrenade, kRowGrenade},
            {c_.CryptShot, kRowShot},
            {c_.CryptExplosive, kRowExplosive},
            {KillColumn(c_.CryptClub), kRowKClub},
            {DeathColumn(c_.CryptClub), kRowMClub},
            {KillColumn(c_.CryptClubBinoculars), kRowKClubBinoculars},
            {DeathColumn(c_.CryptClubBinoculars), kRowMClubBinoculars},
            {c_.CryptTeamKills, kRowTeamKills},
            {c_.CryptKill, kRowKills},
            {c_.CryptDeath, kRowDeaths},
            {c_.CryptFiveCombo, kFiveComboSource},
            {c_.CryptSuicides, kRowSuicides},
            {c_.CryptFalls, kRowFalls},
            {c_.CryptDrowned, kRowDrowned},
            {c_.CryptGrenadeSuicide, kRowGrenadeSuicide},
            {c_.CryptArtillerySuicide, kRowArtillerySuicide},
            {c_.CryptOtherSuicide, kRowOtherSuicide},
            {c_.CryptOtherWeapon, kRowOtherWeapon}};
        for (const auto& [column, source] : fixed) jeuFixed_.push_back({jeu_.Slot(column), source});
        jeuRound_ = jeu_.Find(c_.CryptRound);
        jeuKills_ = jeu_.Find(c_.CryptKill);
        jeuDeaths_ = jeu_.Find(c_.CryptDeath);
        jeu_.FixSlots();
        weaponFrags_ = weapon_.Slot(c_.CryptKill);
        weapon_.FixSlots();
        map_.FixSlots();

        targets_.assign(static_cast<size_t>(m_.Rows()), RowTarget{});
        const ConfigLists& L = app_.lists;
        using enum CountTable;
        for (int i = 0; i < L.NbMap(); ++i) PairTarget(Maps, m_.MapRow(i), L.Listemap[i].Name);
        for (int j = 0; j < L.NbWeapon(); ++j) PairTarget(Weapons, m_.WeaponRow(j), L.ListeWeapon[j].Name);
        for (int l = 0; l < L.Nblocation(); ++l) PairTarget(Players, m_.LocationRow(l), L.Listelocation[l].Name);
        for (int t = 0; t < L.NbType(); ++t) PairTarget(Players, m_.TypeRow(t), L.ListeType[t]);
        for (int o = 0; o < L.NbObjectives(); ++o) Target(Players, m_.ObjectiveRow(o), L.ListeObjectives[o]);
    }

    CountWriter& Writer(CountTable table) {
        switch (table) {
        case CountTable::Players: return jeu_;
        case CountTable::Weapons: return weapon_;
        case CountTable::Maps: break;
        }
        return map_;
    }

    void PairTarget(CountTable table, int kRow, const std::string& name) {
        if (name.empty()) return;
        Target(table, kRow, KillColumn(name));
        Target(table, kRow + 1, DeathColumn(name));
    }

    // A column that another count of the pass also adds to shares its slot; one of the table's fixed columns
    // that is not a count (attacker, the dates, the names ...) is never added to.
    void Target(CountTable table, int row, const std::string& column) {
        if (column.empty() || row < 0 || row >= m_.Rows()) return;
        CountWriter& w = Writer(table);
        int slot = w.Find(column);
        if (slot < 0) {
            if (IsFixedColumn(c_, w.Table(), column)) return;
            slot = w.Slot(column);
        }
        targets_[static_cast<size_t>(row)] = {table, slot};
    }

    // What the records of one set of rows give the rows besides their counts.
    struct Renewed {
        const PlayerRecord* last = nullptr;   // the name forms come from the last record
        const std::string* guid = nullptr;    // the last GUID that is not zero, else the first
        bool guidNonZero = false;
        int32_t longest = 0;
    };

    // Adds the counts of the records of one set of rows to the writers' deltas.
    Renewed Gather(const std::vector<int32_t>& records) {
        Renewed out;
        for (int32_t i : records) {
            const PlayerRecord& p = Player(i);
            for (const auto& [slot, source] : jeuFixed_)
                jeu_.Add(slot, source == kFiveComboSource ? p.FiveCombo : m_.Get(source, i));
            weapon_.Add(weaponFrags_, m_.Get(kRowKills, i));
            for (const auto& [row, count] : m_.Items(i)) {
                const RowTarget& t = targets_[static_cast<size_t>(row)];
                if (t.table) Writer(*t.table).Add(t.slot, count);
            }
            out.longest = std::max(out.longest, p.Longest);
            if (!GuidIsZero(p.Guid)) {
                out.guid = &p.Guid;
                out.guidNonZero = true;
            } else if (!out.guid) {
                out.guid = &p.Guid;
            }
        }
        out.last = &Player(records.back());
        return out;
    }

    // Adds the counts of the records of one set of rows and writes the three rows.
    void WriteRows(const std::vector<int32_t>& records, const Rows& r, const std::string& now) {
        const Renewed g = Gather(records);
        Stmt& jeu = jeu_.Prepare();
        jeu.Bind(1, now).Bind(2, LCase(g.last->Name)).Bind(3, g.last->ColorName);
        jeu.Bind(4, g.guidNonZero ? 1 : 0).Bind(5, *g.guid).Bind(6, g.longest);
        jeu_.Run(r.jeu);

        Stmt& weapon = weapon_.Prepare();
        weapon.Bind(1, now).Bind(2, r.jeu).Bind(3, g.last->ColorName);
        weapon_.Run(r.weapon);

        if (map_.HasItemDeltas()) {
            map_.Prepare();
            map_.Run(r.map);
        } else {
            map_.Clear();
        }
    }

    // The rows of a new key, under the name of its first record: with the counts of its handled records when it
    // has any (what adding the empty rows and then writing the counts onto them leaves, the stored defaults being
    // 0 and the empty text), else empty.
    void AddRows(int32_t first, const std::vector<int32_t>* records, const std::string& now) {
        const std::string& name = Player(first).Name;
        if (!records) {
            rows_.Add(name);
            return;
        }
        const Renewed g = Gather(*records);
        const std::string a = Q(c_.CryptAttacker), lastPlayed = Q(c_.CryptLastPlayed),
                          color = Q(c_.CryptColorname), id = Q(c_.CryptPlayerId);
        Stmt& jeu = jeu_.PrepareInsert(a + ", " + lastPlayed + ", " + Q(c_.CryptLowercase) + ", " + color + ", " +
                                           Q(c_.CryptGuid) + ", " + Q(c_.CryptLongest) + ", \"Score\"",
                                       7);
        jeu.Bind(1, name).Bind(2, now).Bind(3, LCase(g.last->Name)).Bind(4, g.last->ColorName);
        jeu.Bind(5, g.guidNonZero ? *g.guid : std::string()).Bind(6, g.longest);
        jeu.Bind(7, jeu_.Delta(jeuKills_) - jeu_.Delta(jeuDeaths_));
        const long long rounds = jeu_.Delta(jeuRound_);
        jeu_.RunInsert();
        const long long rowId = db_.LastInsertId();

        Stmt& weapon = weapon_.PrepareInsert(id + ", " + a + ", " + lastPlayed + ", " + color + ", " +
                                                 Q(c_.CryptRound),
                                             5);
        weapon.Bind(1, rowId).Bind(2, name).Bind(3, now).Bind(4, g.last->ColorName).Bind(5, rounds);
        weapon_.RunInsert();

        Stmt& map = map_.PrepareInsert(id + ", " + a, 2);
        map.Bind(1, rowId).Bind(2, name);
        map_.RunInsert();
    }

    App& app_;
    const ColumnNames& c_;
    Db& db_;
    const PassState& players_;
    const StatMatrix& m_;
    const NewPlayerRows& added_;
    ExtraTablesWriter* journal_;
    EmptyRows rows_;
    CountWriter jeu_, weapon_, map_;
    std::vector<std::pair<int, int>> jeuFixed_;   // slot, counter row (or kFiveComboSource)
    int jeuRound_ = -1, jeuKills_ = -1, jeuDeaths_ = -1;
    int weaponFrags_ = -1;
    std::vector<RowTarget> targets_;               // per counter row
    std::vector<Rows> groupRows_;                   // the rows of each set
    std::vector<std::vector<int32_t>> groups_;     // the records of each set of rows, in list order
    Stmt findJeu_, findWeapon_, findMap_;
};

} // namespace

NewPlayerRows AddPlayersToTbJeu(App& app, Db& db, const PassState& players, const CountStart& start) {
    const ColumnNames& c = app.Crypt;
    const std::string attacker = Q(c.CryptAttacker);
    NewPlayerRows added;
    added.firstOf.assign(static_cast<size_t>(players.NbPlayers), -1);
    added.deferred = RowsCanBeWrittenWhole(db, c);
    long long newKeys = 0;
    {
        StageProgress bar(app, players.NbPlayers);
        WriteConsole(app, "Adding players to tbjeu");
        Stmt find = db.Prepare("SELECT 1 FROM tbJeu WHERE " + attacker + " = ?1 LIMIT 1");
        // A WeaponUsed or MapPlayed row left without its tbJeu row would take the new player's counts: his rows
        // are then added empty at once, as those of every new player of the pass (to keep their order).
        Stmt findWeapon = db.Prepare("SELECT 1 FROM WeaponUsed WHERE " + attacker + " = ?1 LIMIT 1");
        Stmt findMap = db.Prepare("SELECT 1 FROM MapPlayed WHERE " + attacker + " = ?1 LIMIT 1");
        auto exists = [](Stmt& s, const std::string& name) {
            s.Reset();
            s.Bind(1, name);
            return s.Step();
        };
        std::unordered_map<std::string, int32_t> firstOfKey;   // NoCaseKey of a new key -> its first record
        for (int32_t i = 0; i < players.NbPlayers; ++i) {
            const PlayerRecord& p = players.ListePlayers[static_cast<size_t>(i)];
            if (p.Included && !start.AllCountedBefore(i)) {
                std::string key = NoCaseKey(p.Name);
                auto it = firstOfKey.find(key);
                if (it != firstOfKey.end()) {
                    added.firstOf[static_cast<size_t>(i)] = it->second;
                } else if (!exists(find, p.Name)) {
                    firstOfKey.emplace(std::move(key), i);
                    added.firstOf[static_cast<size_t>(i)] = i;
                    ++newKeys;
                    if (added.deferred && (exists(findWeapon, p.Name) || exists(findMap, p.Name)))
                        added.deferred = false;
                }
            }
            bar.Step();
        }
        if (!added.deferred) {
            EmptyRows rows(db, c);
            for (int32_t i = 0; i < players.NbPlayers; ++i)
                if (added.firstOf[static_cast<size_t>(i)] == i)
                    rows.Add(players.ListePlayers[static_cast<size_t>(i)].Name);
        }
    }
    // The counts once the rows are added (rows still to write add one to each table).
    const long long pending = added.deferred ? newKeys : 0;
    const long long jeu = db.RowCount("tbJeu") + pending, weapon = db.RowCount("WeaponUsed") + pending,
                    map = db.RowCount("MapPlayed") + pending;
    if (weapon != jeu)
        AppendWarning(app, "WeaponUsedRS.RecordCount <> enreg.RecordCount " + std::to_string(weapon) + " " +
                               std::to_string(jeu));
    if (map != jeu)
        AppendWarning(app, "MapPlayedRS.RecordCount <> enreg.RecordCount " + std::to_string(map) + " " +
                               std::to_string(jeu));
    SetBarMax(app, players.NbPlayers);
    WriteConsole(app, "Adding players to tbJeu : OK");
    return added;
}

void WriteStatsToDatabase(App& app, Db& db, const PassState& players, const StatMatrix& matrix,
                          const NewPlayerRows& added, ExtraTablesWriter* journal) {
    WriteConsole(app, "Writing stats to database");
    StatsWriter(app, db, players, matrix, added, journal).Run();
    if (journal) journal->WriteStamps();
    WriteConsole(app, "Writing stats to database : OK");
    WriteConsole(app, "Log file data successfully added to database");
    if (!app.frmMain.NoHTML.ticked()) CleanOldTempData(app);
}

void MergeReturningPlayers(App& app, Db& db, const PassState& players, const NewPlayerRows& added,
                           const CountStart& start) {
    if (start.countedBefore.empty()) return;
    // The new keys (by their first record) that hold a player counted before: his rows were gone when the pass
    // began.
    std::vector<char> returns(static_cast<size_t>(players.NbPlayers), 0);
    std::vector<int32_t> returning;
    for (int32_t i = 0; i < players.NbPlayers; ++i) {
        const int32_t first = added.firstOf[static_cast<size_t>(i)];
        if (first < 0 || !start.countedBefore[static_cast<size_t>(i)] || returns[static_cast<size_t>(first)]) continue;
        returns[static_cast<size_t>(first)] = 1;
        returning.push_back(first);
    }
    if (returning.empty()) return;
    const ColumnNames& c = app.Crypt;
    const std::string attacker = Q(c.CryptAttacker), id = Q(c.CryptPlayerId), guid = Q(c.CryptGuid);
    Stmt own = db.Prepare("SELECT " + id + ", " + guid + " FROM tbJeu WHERE " + attacker + " = ?1 ORDER BY " + id +
                          " LIMIT 1");
    // The row the merge by GUID would merge all the others into.
    Stmt target = db.Prepare("SELECT " + attacker + ", " + id + " FROM tbJeu WHERE " + guid +
                             " = ?1 COLLATE BINARY AND " + id + " <> ?2 AND " + attacker + " IS NOT NULL ORDER BY " +
                             Q(c.CryptLastPlayed) + " DESC, " + id + " DESC, " + Q(c.CryptRound) + " DESC, " +
                             Q(c.CryptSkillPerRound) + " DESC, " + Q(c.CryptSkill) + " DESC, rowid DESC LIMIT 1");
    for (const int32_t first : returning) {
        own.Reset();
        own.Bind(1, players.ListePlayers[static_cast<size_t>(first)].Name);
        if (!own.Step() || own.IsNull(1)) continue;
        PlayerRecord oldEntry, newEntry;
        oldEntry.PlayerId = static_cast<int32_t>(own.Int(0));
        oldEntry.Guid = own.Text(1);
        if (!GuidTakesPart(oldEntry.Guid)) continue;
        target.Reset();
        target.Bind(1, oldEntry.Guid).Bind(2, oldEntry.PlayerId);
        if (!target.Step()) continue;
        newEntry.Name = UnescapePlayerName(target.Text(0));
        newEntry.PlayerId = static_cast<int32_t>(target.Int(1));
        oldEntry.Name = UnescapePlayerName(players.ListePlayers[static_cast<size_t>(first)].Name);
        WriteConsole(app, "Renaming and merging '" + oldEntry.Name + "' to '" + newEntry.Name + "' GUID " +
                              oldEntry.Guid);
        const MergeOutcome outcome = MergePlayers(app, oldEntry, newEntry, db);
        if (outcome.result == MergeResult::Failed) throw std::runtime_error(outcome.notice.prompt);
    }
}

void CleanOldTempData(App& app) {
    WriteConsole(app, "Cleaning old temp data");
    Zero_Bar(app);
    const std::string temp = app.Folder("temp");
    const std::vector<std::string> pages = GetFiles(temp, "*.html");
    for (size_t i = 1; i < pages.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(temp) / pages[i], ec);
        if (ec) AppendWarning(app, "Unable to delete " + JoinPath(temp, pages[i]) + " " + ec.message());
    }
    WriteConsole(app, "Cleaning old temp data : OK");
}

} // namespace hm
