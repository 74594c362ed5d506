// The per-item count columns and lookup rows that the configuration lists call for.
#include "store/itemcolumns.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/configlists.h"
#include "base/console.h"
#include "base/core.h"
#include "store/db.h"
#include "store/schema.h"

namespace hm {

namespace {

constexpr const char* kOtherMap = "other map";

// The columns of one table as the column search sees them: names by position, and a hash of the lower-case
// names giving the first position of each.
class ColumnPositions {
public:
    ColumnPositions(Db& db, std::string table) : table_(std::move(table)) {
        for (auto& c : db.Columns(table_)) Append(c.name);
    }
    const std::string& Table() const { return table_; }
    int Size() const { return static_cast<int>(names_.size()); }
    // Position of the first column of that name (without regard to case), or -1.
    int Find(const std::string& name) const {
        auto it = pos_.find(LCase(name));
        return it == pos_.end() ? -1 : it->second;
    }
    void Append(const std::string& name) {
        pos_.try_emplace(LCase(name), Size());
        names_.push_back(name);
    }

private:
    std::string table_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, int> pos_;
};

// Removes the counted entries whose names are listed (lower case); entries after the count stay in the array.
template <class Entry>
void DropEntries(ItemList<Entry>& list, const std::unordered_set<std::string>& names) {
    if (names.empty()) return;
    std::vector<Entry> kept, tail;
    for (size_t i = 0; i < list.ArraySize(); ++i) {
        const Entry& e = list[i];
        if (static_cast<int>(i) >= list.Count()) tail.push_back(e);
        else if (!names.count(LCase(EntryName(e)))) kept.push_back(e);
    }
    const int count = static_cast<int>(kept.size());
    list.Reset(false);
    for (auto& e : kept) list.Add(e);
    for (auto& e : tail) list.Add(e);
    list.SetCount(count);
}

double WeightOf(const std::string&) { return 0.0; }
double WeightOf(const NameWeight& e) { return e.Weight; }

// What tells the sections apart.
struct Section {
    const char* blankLabel;     // "Blank ListeType(x) "
    const char* itemWord;       // "game type", used by the limit and fixed-column warnings
    bool limitBlankLine;        // the limit warning ends in CR LF (an empty line follows it)
    std::string lookupTable, keyColumn;
    bool lowerKey = false;      // the lookup row holds the name in lower case
    bool withWeight = false;    // the lookup row also gets the entry's weight
    bool sharesFixedPair = false;  // may use a fixed kill/death pair of the same stem (hit locations: "club")
};

// The families of items whose count columns share the player table tbJeu.
enum class Family { GameType, Location, Objective };

class FieldUpdate {
public:
    FieldUpdate(App& app, Db& db) : app_(app), db_(db), c_(app.Crypt) {
        for (CountTable table : kCountTables) {
            const char* name = CountTableName(table);
            for (auto& col : FindTableDef(c_, name).columns) fixed_[name].insert(LCase(col.name));
            // A column of one of these names would hide the row id that every query orders and finds rows by.
            for (const char* rowId : {"rowid", "oid", "_rowid_"}) fixed_[name].insert(rowId);
        }
    }

    void Run() {
        LoadConfigs(app_);
        WriteConsole(app_, "Updating Database Fields");
        SetBarMax(app_, 5);
        Transaction tx(db_);
        jeuCount_ = db_.ColumnCount("tbJeu");
        mapCount_ = db_.ColumnCount("MapPlayed");
        weaponCount_ = db_.ColumnCount("WeaponUsed");

        ConfigLists& L = app_.lists;
        ClaimJeuColumns();
        // The columns of tbJeu as the sections that share it see them: read once, then with the columns each
        // section adds (they are added to the table when the update ends).
        ColumnPositions jeu(db_, "tbJeu");
        PairSection(L.ListeType, {"Blank ListeType(x) ", "game type", true, "tbtype", c_.CryptType}, jeu, jeuCount_,
                    [this] { RewriteNames(kGameTypesFile, app_.lists.ListeType, false); }, Family::GameType);
        IncBar(app_);
        PairSection(L.Listelocation,
                    {"Blank Listelocation(x).Name ", "location", true, "tbLocation", c_.CryptLocation, true, true,
                     true},
                    jeu, jeuCount_, nullptr, Family::Location);
        IncBar(app_);
        ObjectiveSection(jeu);
        IncBar(app_);
        {
            ColumnPositions weapons(db_, "WeaponUsed");
            PairSection(L.ListeWeapon,
                        {"Blank ListeWeapon(x).Name ", "weapon", false, "tbWeapon", c_.CryptWeapon, true, true},
                        weapons, weaponCount_, nullptr, std::nullopt);
        }
        IncBar(app_);
        MapSection();
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        for (const std::string& table : pendingOrder_) columns.emplace_back(table, std::move(pending_[table]));
        AddItemColumns(db_, columns);
        tx.Commit();
        IncBar(app_);
        WriteConsole(app_, "Updating Database Fields : OK");
    }

private:
    // The column search: true when the table has the column; notes where the search stopped.
    bool Search(const ColumnPositions& t, const std::string& name) {
        int p = t.Find(name);
        lastSearchPos_ = p >= 0 ? p : t.Size();
        return p >= 0;
    }

    // The column is added to the table when the update ends (AddItemColumns), with the others of its table.
    void AddColumn(ColumnPositions& t, const std::string& name, int& counter) {
        auto [it, added] = pending_.try_emplace(t.Table());
        if (added) pendingOrder_.push_back(t.Table());
        it->second.push_back(name);
        t.Append(name);
        ++counter;
    }

    void EnsureColumn(ColumnPositions& t, const std::string& name, int& counter) {
        if (!Search(t, name)) AddColumn(t, name, counter);
    }

    void Blank(const char* label, int index) {
        AppendWarning(app_, std::string(label) + std::to_string(index) + " " + std::to_string(lastSearchPos_));
    }

    void LimitWarning(const Section& s, const std::string& name) {
        AppendWarning(app_, std::string("Too many fields, unable to add ") + s.itemWord + " " + name +
                                (s.limitBlankLine ? "\r\n" : ""));
    }

    void FixedWarning(const char* itemWord, const std::string& name) {
        AppendWarning(app_, std::string("Name of a fixed column, unable to add ") + itemWord + " " + name);
    }

    // The entry and every entry after it leave the list for the rest of the run.
    template <class Entry>
    static void CutList(ItemList<Entry>& list, int index) {
        list.Rename(static_cast<size_t>(index), "");
        list.SetCount(index);
    }

    // A list file written anew from entries 0 to count - 1, one name per line.
    template <class Entry>
    void RewriteNames(const char* file, const ItemList<Entry>& list, bool mapsFile) {
        std::vector<std::string> lines;
        for (const Entry& e : list) {
            const std::string& n = EntryName(e);
            if (mapsFile && (n.empty() || n == kOtherMap)) continue;
            lines.push_back(n);
        }
        if (!WriteFileAtomic(ConfigFilePath(app_, file), JoinCrLf(lines)))
            AppendWarning(app_, std::string("Unable to write ") + file);
    }

    void OtherFamilyWarning(const char* itemWord, const std::string& name) {
        AppendWarning(app_, std::string("Name of another item's column, unable to add ") + itemWord + " " + name);
    }

    // Game types, hit locations and objectives all count in tbJeu, so the column of one item (game type "head":
    // Khead) can be the column of an item of another family (location "head"). Each column belongs to the family
    // that has it already: the one whose lookup table holds the item, then the one whose list names it, hit
    // locations first (their list never grows from a log), then game types, then objectives.
    void ClaimJeuColumns() {
        auto claimPair = [this](const std::string& name, Family f) {
            if (name.empty()) return;
            owners_.try_emplace(LCase(KillColumn(name)), f);
            owners_.try_emplace(LCase(DeathColumn(name)), f);
        };
        auto claimLookup = [this](const char* table, const std::string& key,
                                  const std::function<void(std::string)>& claim) {
            Stmt rows = db_.Prepare("SELECT " + QuoteIdent(key) + " FROM " + QuoteIdent(table) + " ORDER BY rowid");
            while (rows.Step()) claim(rows.Text(0));
        };
        const ConfigLists& L = app_.lists;
        claimLookup("tbLocation", c_.CryptLocation, [&](const std::string& n) { claimPair(n, Family::Location); });
        claimLookup("tbtype", c_.CryptType, [&](const std::string& n) { claimPair(n, Family::GameType); });
        claimLookup("tbobjectives", c_.CryptObjectives,
                    [&](const std::string& n) { if (!n.empty()) owners_.try_emplace(LCase(n), Family::Objective); });
        for (int i = 0; i < L.Listelocation.Count(); ++i) claimPair(L.Listelocation[i].Name, Family::Location);
        for (int i = 0; i < L.ListeType.Count(); ++i) claimPair(L.ListeType[i], Family::GameType);
        for (int i = 0; i < L.ListeObjectives.Count(); ++i)
            if (!L.ListeObjectives[i].empty()) owners_.try_emplace(LCase(L.ListeObjectives[i]), Family::Objective);
    }

    // Whether a tbJeu column of that name belongs to a family other than f.
    bool OwnedByOther(const std::string& column, Family f) const {
        auto it = owners_.find(LCase(column));
        return it != owners_.end() && it->second != f;
    }

    // Whether a per-item column of that name would be one of the table's fixed columns.
    bool FallsOnFixed(const std::string& table, const std::string& column) const {
        auto it = fixed_.find(table);
        return it != fixed_.end() && it->second.count(LCase(column)) > 0;
    }

    // Game types, locations and weapons: a kill and a death column per item.
    template <class Entry>
    void PairSection(ItemList<Entry>& list, const Section& s, ColumnPositions& cols, int& counter,
                     const std::function<void()>& rewriteFile, std::optional<Family> family) {
        Stmt lookup = db_.Prepare("SELECT 1 FROM " + QuoteIdent(s.lookupTable) + " WHERE " + QuoteIdent(s.keyColumn) +
                                  " = ?1");
        Stmt insert = db_.Prepare("INSERT INTO " + QuoteIdent(s.lookupTable) + " (" + QuoteIdent(s.keyColumn) + ", " +
                                  QuoteIdent(c_.CryptKill) + (s.withWeight ? ", \"Weight\") VALUES (?1, 0, ?2)"
                                                                           : ") VALUES (?1, 0)"));
        std::unordered_set<std::string> dropped;
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = EntryName(list[i]);
            if (name.empty()) {
                Blank(s.blankLabel, i);
                continue;
            }
            lookup.Reset();
            lookup.Bind(1, name);
            const bool found = lookup.Step();
            if (counter >= kMaxTableColumns) {
                LimitWarning(s, name);
                CutList(list, i);
                if (rewriteFile) rewriteFile();
                break;
            }
            const bool fixedM = FallsOnFixed(cols.Table(), DeathColumn(name));
            const bool fixedK = FallsOnFixed(cols.Table(), KillColumn(name));
            if ((fixedM || fixedK) && !(s.sharesFixedPair && fixedM && fixedK)) {
                FixedWarning(s.itemWord, name);
                dropped.insert(LCase(name));
                continue;
            }
            if (family && (OwnedByOther(DeathColumn(name), *family) || OwnedByOther(KillColumn(name), *family))) {
                OtherFamilyWarning(s.itemWord, name);
                dropped.insert(LCase(name));
                continue;
            }
            app_.host.DoEvents();
            if (!found) {
                insert.Reset();
                insert.Bind(1, s.lowerKey ? LCase(name) : name);
                if (s.withWeight) insert.Bind(2, WeightOf(list[i]));
                insert.Run();
            }
            EnsureColumn(cols, DeathColumn(name), counter);
            EnsureColumn(cols, KillColumn(name), counter);
        }
        DropEntries(list, dropped);
    }

    void ObjectiveSection(ColumnPositions& jeu) {
        ItemList<std::string>& list = app_.lists.ListeObjectives;
        const Section s{"Blank ListeObjectives(x) ", "objective", true, "tbobjectives", c_.CryptObjectives};
        Stmt lookup = db_.Prepare("SELECT 1 FROM " + QuoteIdent(s.lookupTable) + " WHERE " + QuoteIdent(s.keyColumn) +
                                  " = ?1");
        Stmt insert = db_.Prepare("INSERT INTO " + QuoteIdent(s.lookupTable) + " (" + QuoteIdent(s.keyColumn) + ", " +
                                  QuoteIdent(c_.CryptKill) + ") VALUES (?1, 0)");
        std::unordered_set<std::string> dropped;
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = list[i];
            if (name.empty()) {
                Blank(s.blankLabel, i);
                continue;
            }
            if (FallsOnFixed("tbJeu", name)) {
                FixedWarning(s.itemWord, name);
                dropped.insert(LCase(name));
                continue;
            }
            if (OwnedByOther(name, Family::Objective)) {
                OtherFamilyWarning(s.itemWord, name);
                dropped.insert(LCase(name));
                continue;
            }
            lookup.Reset();
            lookup.Bind(1, name);
            const bool found = lookup.Step();
            const bool present = Search(jeu, name);
            app_.host.DoEvents();
            if (present) continue;
            if (jeuCount_ >= kMaxTableColumns) {
                LimitWarning(s, name);
                CutList(list, i);
                RewriteNames(kObjectivesFile, list, false);
                break;
            }
            if (!found) {
                insert.Reset();
                insert.Bind(1, name);
                insert.Run();
            }
            AddColumn(jeu, name, jeuCount_);
        }
        DropEntries(list, dropped);
    }

    void MapSection() {
        ItemList<MapEntry>& list = app_.lists.Listemap;
        ColumnPositions maps(db_, "MapPlayed");
        const Section s{"Blank Listemap(x) ", "map", false, "tbmap", c_.CryptMap};
        const std::string key = QuoteIdent(c_.CryptMap);
        Stmt lookup = db_.Prepare("SELECT 1 FROM tbmap WHERE " + key + " = ?1 OR " + key + " = ?2");
        Stmt insert = db_.Prepare("INSERT INTO tbmap (" + key + ", " + QuoteIdent(c_.CryptKill) + ") VALUES (?1, 0)");
        std::unordered_set<std::string> dropped;
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = list[i].Name;
            if (name.empty()) {
                Blank(s.blankLabel, i);
                continue;
            }
            lookup.Reset();
            lookup.Bind(1, name).Bind(2, kOtherMap);
            if (lookup.Step()) continue;   // the map's own row, or an "other map" row
            if (mapCount_ >= kMaxTableColumns) {
                LimitWarning(s, name);
                CutList(list, i);
                RewriteNames(kMapsFile, list, true);
                break;
            }
            if (FallsOnFixed(maps.Table(), DeathColumn(name)) || FallsOnFixed(maps.Table(), KillColumn(name))) {
                FixedWarning(s.itemWord, name);
                dropped.insert(LCase(name));
                continue;
            }
            app_.host.DoEvents();
            insert.Reset();
            insert.Bind(1, name);
            insert.Run();
            EnsureColumn(maps, DeathColumn(name), mapCount_);
            EnsureColumn(maps, KillColumn(name), mapCount_);
        }
        DropEntries(list, dropped);
    }

    App& app_;
    Db& db_;
    const ColumnNames& c_;
    int jeuCount_ = 0, mapCount_ = 0, weaponCount_ = 0;
    int lastSearchPos_ = 0;
    std::unordered_map<std::string, std::unordered_set<std::string>> fixed_;  // lower-case fixed column names
    std::unordered_map<std::string, Family> owners_;                           // lower-case tbJeu column -> family
    std::unordered_map<std::string, std::vector<std::string>> pending_;         // table -> columns to add, in order
    std::vector<std::string> pendingOrder_;                                      // tables of pending_, first seen first
};

} // namespace

namespace {

// The definition of a per-item count column, as it stands in its table's definition.
std::string ItemColumnDef(const std::string& name) { return QuoteIdent(name) + " INTEGER DEFAULT 0"; }

struct SchemaEntry {
    std::string type, name, sql;
    bool table = false;
};

// The schema entries from the first table named in `columns` on, in file order, with each named table's text
// holding its new columns, when all of them can be dropped and made again without losing anything: only empty
// tables without an autoincrement counter and the indexes of those tables, no statement of the connection
// running, every text read back exactly. Empty when not.
std::vector<SchemaEntry> RebuiltTail(Db& db,
                                     const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    if (db.HasBusyStatements()) return {};
    std::unordered_map<std::string, const std::vector<std::string>*> added;   // upper-case table -> columns
    for (const auto& [table, names] : columns) added[UCase(table)] = &names;

    std::vector<SchemaEntry> tail;
    std::unordered_set<std::string> tailTables;   // upper case
    Stmt s = db.Prepare("SELECT type, name, sql, rowid, tbl_name FROM sqlite_schema ORDER BY rowid");
    Stmt same = db.Prepare("SELECT sql = ?1 FROM sqlite_schema WHERE rowid = ?2");
    Stmt sequence = db.Prepare("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_sequence'");
    const bool hasSequence = sequence.Step();
    size_t found = 0;
    while (s.Step()) {
        SchemaEntry e{s.Text(0), s.Text(1), s.Text(2), s.Text(0) == "table"};
        if (tail.empty() && !(e.table && added.count(UCase(e.name)))) continue;
        if (e.name.starts_with("sqlite_")) {
            if (e.name == "sqlite_sequence" || e.name.starts_with("sqlite_autoindex_")) continue;
            return {};   // the engine's statistics
        }
        if (e.type != "table" && e.type != "index") return {};
        if (e.sql.empty()) return {};
        // An index goes with its table: one on a table made earlier would be made twice.
        if (e.table) tailTables.insert(UCase(e.name));
        else if (!tailTables.count(UCase(s.Text(4)))) return {};
        same.Reset();
        same.Bind(1, e.sql).Bind(2, s.Int(3));
        if (!same.Step() || same.Int(0) != 1) return {};
        if (e.table) {
            if (db.QueryInt("SELECT EXISTS (SELECT 1 FROM " + QuoteIdent(e.name) + ")")) return {};
            if (hasSequence) {
                Stmt seq = db.Prepare("SELECT 1 FROM sqlite_sequence WHERE name = ?1");
                seq.Bind(1, e.name);
                if (seq.Step()) return {};
            }
            auto it = added.find(UCase(e.name));
            if (it != added.end()) {
                if (!e.sql.ends_with(")")) return {};
                e.sql.pop_back();
                for (const std::string& c : *it->second) e.sql += ", " + ItemColumnDef(c);
                e.sql += ")";
                ++found;
            }
        }
        tail.push_back(std::move(e));
    }
    if (found != added.size()) return {};
    return tail;
}

} // namespace

void AddItemColumns(Db& db, const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    if (columns.empty()) return;
    Transaction tx(db);
    std::vector<SchemaEntry> tail = RebuiltTail(db, columns);
    if (!tail.empty()) {
        for (auto it = tail.rbegin(); it != tail.rend(); ++it)
            if (it->table) db.Exec("DROP TABLE " + QuoteIdent(it->name));
        for (const SchemaEntry& e : tail) db.Exec(e.sql);
    } else {
        // Existing rows read the default 0 in a new column, as a zeroing update would set.
        for (const auto& [table, names] : columns)
            for (const std::string& c : names)
                db.Exec("ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " + ItemColumnDef(c));
    }
    tx.Commit();
}

void UpdateDatabaseFields(App& app, Db& db) { FieldUpdate(app, db).Run(); }

} // namespace hm
