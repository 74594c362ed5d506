// Removal of the per-item count columns that no player uses, and the table rebuild that removes columns fast.
#include "store/dropfields.h"

#include <algorithm>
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

// The engine compares identifiers without regard to ASCII case (and only ASCII case).
std::string IdentKey(std::string_view name) {
    std::string k(name);
    for (char& ch : k)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return k;
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

std::string TrimSpace(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string JoinComma(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

// ---- the stored CREATE TABLE text ----

// A CREATE TABLE statement cut at its column list: the text up to "(", the definitions, the text from ")" on.
struct CreateTableParts {
    std::string head, tail;
    std::vector<std::string> defs;
};

// The index just after the quoted name or literal that starts at i ("...", '...', `...` with doubled quotes
// inside, or [...]).
size_t SkipQuoted(std::string_view s, size_t i) {
    const char close = s[i] == '[' ? ']' : s[i];
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] != close) continue;
        if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return s.size();
}

// The index just after a comment that starts at i, or i when none does.
size_t SkipComment(std::string_view s, size_t i) {
    if (s.substr(i, 2) == "--") {
        size_t e = s.find('\n', i);
        return e == std::string_view::npos ? s.size() : e + 1;
    }
    if (s.substr(i, 2) == "/*") {
        size_t e = s.find("*/", i + 2);
        return e == std::string_view::npos ? s.size() : e + 2;
    }
    return i;
}

bool SplitCreateTable(std::string_view sql, CreateTableParts& out) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < sql.size();) {
        const char ch = sql[i];
        if (ch == '"' || ch == '\'' || ch == '`' || ch == '[') {
            i = SkipQuoted(sql, i);
            continue;
        }
        if (size_t after = SkipComment(sql, i); after != i) {
            i = after;
            continue;
        }
        if (ch == '(') {
            if (depth++ == 0) {
                out.head = std::string(sql.substr(0, i + 1));
                start = i + 1;
            }
        } else if (ch == ')' && depth > 0) {
            if (--depth == 0) {
                out.defs.push_back(TrimSpace(sql.substr(start, i - start)));
                out.tail = std::string(sql.substr(i));
                return true;
            }
        } else if (ch == ',' && depth == 1) {
            out.defs.push_back(TrimSpace(sql.substr(start, i - start)));
            start = i + 1;
        }
        ++i;
    }
    return false;
}

// The name a column definition begins with, its quotes removed.
std::string LeadingName(std::string_view def) {
    if (def.empty()) return {};
    const char open = def[0];
    if (open == '"' || open == '\'' || open == '`' || open == '[') {
        const char close = open == '[' ? ']' : open;
        const size_t end = SkipQuoted(def, 0);
        std::string inner(def.substr(1, end >= 2 ? end - 2 : 0));
        if (close != ']') inner = ReplaceAll(inner, std::string(2, close), std::string(1, close));
        return inner;
    }
    size_t e = 0;
    while (e < def.size() && !IsSpace(def[e]) && def[e] != '(') ++e;
    return std::string(def.substr(0, e));
}

// A table constraint (PRIMARY KEY (...), UNIQUE (...) ...) rather than a column definition.
bool IsTableConstraint(std::string_view def) {
    if (def.empty() || def[0] == '"' || def[0] == '\'' || def[0] == '`' || def[0] == '[') return false;
    const std::string word = UCase(LeadingName(def));
    return word == "CONSTRAINT" || word == "PRIMARY" || word == "UNIQUE" || word == "CHECK" || word == "FOREIGN";
}

DbError EngineError(const std::string& text) { return DbError(text, 1); }

// ---- the removal of unused items ----

// What tells the three sections apart.
struct SectionDef {
    const char* lookupTable;
    std::string keyColumn;
    const char* countTable;
    bool pair;                  // the death and the kill column of the name, else the name alone
    const char* listFile;
    const char* warningStart;   // "Dropping type "
    const char* warningEnd;     // " due to no kills or deaths"
};

struct Item {
    long long rowid = 0;
    std::string name;
    std::vector<std::string> columns;
    std::optional<double> total;   // empty: no player row counted anything (the item stays)
    bool dropped = false;
};

struct SectionRun {
    const SectionDef* def = nullptr;
    std::vector<Item> items;
    size_t examined = 0;   // items whose totals are read; a failing section stops at its first item without columns
    bool failed = false;
};

constexpr const char* kOtherMap = "other map";
constexpr size_t kSumsPerScan = 1000;   // well below the engine's limit of result columns

class UnusedFieldRemoval {
public:
    UnusedFieldRemoval(App& app, Db& db) : app_(app), db_(db) {
        const ColumnNames& c = app.Crypt;
        sections_ = {
            {"tbtype", c.CryptType, "tbJeu", true, kGameTypesFile, "Dropping type ", " due to no kills or deaths"},
            {"tbobjectives", c.CryptObjectives, "tbJeu", false, kObjectivesFile, "Dropping objective ",
             " due to no one achieving it"},
            {"tbmap", c.CryptMap, "MapPlayed", true, kMapsFile, "Dropping map ", " due to no kills or deaths"}};
    }

    void Run() {
        SetBarMax(app_, 3);
        WriteConsole(app_, "Dropping unused fields");
        {
            // What is dropped is read and decided inside the unit of work that drops it: another program folder
            // on the same database may count into a column until this one holds the write lock, and its counts
            // must be in the totals that decide.
            ErrorStatus work;   // a failure here changes nothing: no drop, no file
            if (!work.Run([this] {
                    Transaction tx(db_);
                    Plan();
                    ReadTotals();
                    Decide();
                    Apply();
                    tx.Commit();
                })) {
                error_ = work;
                runs_.clear();
            }
        }
        ReportAndWriteFiles();
        if (error_.Failed()) {
            AppendWarning(app_, "Error dropping stuff " + std::to_string(error_.Number()) + "\r\n" +
                                    error_.Description());
            WriteConsole(app_, "Dropping unused fields : FAILED");
        } else {
            WriteConsole(app_, "Dropping unused fields : OK");
        }
    }

private:
    // Reads the lookup rows of each section and checks that their columns exist. A section that cannot be read,
    // or that meets an item without its columns, fails there: the sections after it do not run.
    void Plan() {
        for (const SectionDef& def : sections_) {
            SectionRun run;
            run.def = &def;
            if (!error_.Run([&] { ReadItems(run); })) break;
            for (Item& item : run.items) {
                if (!ColumnsExist(def.countTable, item)) {
                    run.failed = true;
                    break;
                }
                ++run.examined;
            }
            runs_.push_back(std::move(run));
            if (runs_.back().failed) break;
        }
    }

    void ReadItems(SectionRun& run) {
        const SectionDef& def = *run.def;
        Stmt s = db_.Prepare("SELECT rowid, " + QuoteIdent(def.keyColumn) + " FROM " + QuoteIdent(def.lookupTable) +
                             " ORDER BY rowid");
        while (s.Step()) {
            Item item;
            item.rowid = s.Int(0);
            item.name = s.Text(1);
            if (def.pair) item.columns = {DeathColumn(item.name), KillColumn(item.name)};
            else item.columns = {item.name};
            run.items.push_back(std::move(item));
        }
    }

    // Whether the engine knows every column of the item; the first one it does not know is the section's error.
    bool ColumnsExist(const std::string& table, const Item& item) {
        for (const std::string& col : item.columns)
            if (!error_.Run([&] { db_.Prepare("SELECT " + QuoteIdent(col) + " FROM " + QuoteIdent(table)); }))
                return false;
        return true;
    }

    // The totals of every examined item, in one scan per player table (SUM of the item's columns, added row by
    // row; null when no row counted anything).
    void ReadTotals() {
        std::unordered_map<std::string, std::vector<Item*>> byTable;
        for (SectionRun& run : runs_)
            for (size_t i = 0; i < run.examined; ++i) byTable[run.def->countTable].push_back(&run.items[i]);
        for (auto& [table, items] : byTable) {
            std::unordered_map<std::string, size_t> exprIndex;
            std::vector<std::string> exprs;
            std::vector<size_t> itemExpr;
            for (Item* item : items) {
                std::string sum;
                for (const std::string& col : item->columns) sum += (sum.empty() ? "" : " + ") + QuoteIdent(col);
                auto [it, added] = exprIndex.try_emplace(sum, exprs.size());
                if (added) exprs.push_back(sum);
                itemExpr.push_back(it->second);
            }
            std::vector<std::optional<double>> totals(exprs.size());
            for (size_t first = 0; first < exprs.size(); first += kSumsPerScan) {
                const size_t last = std::min(exprs.size(), first + kSumsPerScan);
                std::string sql = "SELECT ";
                for (size_t e = first; e < last; ++e) sql += (e > first ? ", SUM(" : "SUM(") + exprs[e] + ")";
                Stmt scan = db_.Prepare(sql + " FROM " + QuoteIdent(table));
                if (!scan.Step()) continue;
                for (size_t e = first; e < last; ++e) {
                    const int col = static_cast<int>(e - first);
                    if (!scan.IsNull(col)) totals[e] = scan.Double(col);
                }
            }
            for (size_t i = 0; i < items.size(); ++i) items[i]->total = totals[itemExpr[i]];
        }
    }

    // An item whose total is 0 or less is dropped; an empty total keeps it.
    void Decide() {
        for (SectionRun& run : runs_)
            for (size_t i = 0; i < run.examined; ++i) {
                Item& item = run.items[i];
                item.dropped = item.total && *item.total <= 0;
            }
    }

    // Columns that stay whatever happens: fixed columns, hit-location columns (which share tbJeu and its prefixes
    // with game types), and every column that an item kept still uses.
    std::unordered_set<std::string> ProtectedColumns() {
        std::unordered_set<std::string> keep;
        for (const char* table : {"tbJeu", "MapPlayed"})
            for (const ColumnDef& col : FindTableDef(app_.Crypt, table).columns) keep.insert(IdentKey(col.name));
        auto location = [&](const std::string& name) {
            keep.insert(IdentKey(DeathColumn(name)));
            keep.insert(IdentKey(KillColumn(name)));
        };
        if (db_.HasTable("tbLocation")) {
            Stmt s = db_.Prepare("SELECT " + QuoteIdent(app_.Crypt.CryptLocation) + " FROM tbLocation");
            while (s.Step()) location(s.Text(0));
        }
        for (const NameWeight& e : app_.lists.Listelocation) location(e.Name);
        for (const SectionRun& run : runs_)
            for (const Item& item : run.items)
                if (!item.dropped)
                    for (const std::string& col : item.columns) keep.insert(IdentKey(col));
        return keep;
    }

    // The drops and deletions of every section that ran, in the unit of work that read them: each player table is
    // rebuilt once.
    void Apply() {
        bool any = false;
        for (const SectionRun& run : runs_)
            for (const Item& item : run.items) any = any || item.dropped;
        if (!any) return;
        const std::unordered_set<std::string> keep = ProtectedColumns();
        std::unordered_map<std::string, std::vector<std::string>> dropByTable;
        std::unordered_set<std::string> seen;
        for (const SectionRun& run : runs_) {
            Stmt remove = db_.Prepare("DELETE FROM " + QuoteIdent(run.def->lookupTable) + " WHERE rowid = ?1");
            for (const Item& item : run.items) {
                if (!item.dropped) continue;
                for (const std::string& col : item.columns) {
                    const std::string key = IdentKey(col);
                    if (keep.count(key) || !seen.insert(std::string(run.def->countTable) + "\n" + key).second) continue;
                    dropByTable[run.def->countTable].push_back(col);
                }
                remove.Reset();
                remove.Bind(1, item.rowid);
                remove.Run();
            }
        }
        for (auto& [table, cols] : dropByTable) DropTableColumns(db_, table, cols);
    }

    // The warnings of the items dropped, the rebuilt list files (the names of the lookup rows that remain, in
    // their order), and one progress step per section that ran to its end.
    void ReportAndWriteFiles() {
        for (const SectionRun& run : runs_) {
            for (const Item& item : run.items)
                if (item.dropped) AppendWarning(app_, run.def->warningStart + item.name + run.def->warningEnd);
            std::vector<std::string> lines;
            const bool mapsFile = std::string(run.def->listFile) == kMapsFile;
            for (const Item& item : run.items)
                if (!item.dropped && !(mapsFile && item.name == kOtherMap)) lines.push_back(item.name);
            const std::string path = ConfigFilePath(app_, run.def->listFile);
            if (!WriteFileAtomic(path, JoinCrLf(lines))) error_.Note("Path/File access error: " + path, 75);
            if (!run.failed) IncBar(app_);
        }
    }

    App& app_;
    Db& db_;
    std::vector<SectionDef> sections_;
    std::vector<SectionRun> runs_;
    ErrorStatus error_;
};

} // namespace

void DropUnusedFields(App& app, Db& db) {
    if (!app.frmMain.CleanupUnused.ticked()) return;
    UnusedFieldRemoval(app, db).Run();
}

int DropTableColumns(Db& db, std::string_view table, const std::vector<std::string>& columns) {
    std::unordered_set<std::string> drop;
    for (const std::string& c : columns) drop.insert(IdentKey(c));

    std::string name, sql;
    {
        Stmt s = db.Prepare("SELECT name, sql FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
        s.Bind(1, table);
        if (!s.Step()) throw EngineError("no such table: " + std::string(table));
        name = s.Text(0);
        sql = s.Text(1);
    }
    CreateTableParts parts;
    if (!SplitCreateTable(sql, parts)) throw EngineError("unreadable definition of table " + name);
    std::vector<std::string> keptDefs, keptCols;
    int dropped = 0;
    for (const std::string& def : parts.defs) {
        if (IsTableConstraint(def)) {
            keptDefs.push_back(def);
            continue;
        }
        const std::string col = LeadingName(def);
        if (drop.count(IdentKey(col))) {
            ++dropped;
        } else {
            keptDefs.push_back(def);
            keptCols.push_back(QuoteIdent(col));
        }
    }
    if (dropped == 0) return 0;
    if (keptCols.empty()) throw EngineError("cannot drop every column of " + name);

    // The row id: an INTEGER PRIMARY KEY column is the row id itself; otherwise it is copied on its own.
    bool rowidAlias = false;
    {
        Stmt s = db.Prepare("SELECT name, type FROM pragma_table_info(?1) WHERE pk > 0");
        s.Bind(1, name);
        int keys = 0;
        std::string keyType;
        while (s.Step()) {
            if (drop.count(IdentKey(s.Text(0)))) throw EngineError("cannot drop PRIMARY KEY column: \"" + s.Text(0) + "\"");
            ++keys;
            keyType = s.Text(1);
        }
        rowidAlias = keys == 1 && IEquals(keyType, "INTEGER");
    }
    const bool withoutRowid = UCase(parts.tail).find("WITHOUT") != std::string::npos;
    const std::string rowid = rowidAlias || withoutRowid ? "" : "rowid, ";

    // Indexes and triggers are dropped with the table and made again from their own text.
    std::vector<std::string> recreate;
    {
        Stmt s = db.Prepare("SELECT name, sql, type FROM sqlite_schema WHERE type IN ('index', 'trigger') "
                            "AND tbl_name=?1 COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid");
        Stmt indexed = db.Prepare("SELECT name FROM pragma_index_info(?1)");
        s.Bind(1, name);
        while (s.Step()) {
            if (s.Text(2) == "index") {
                indexed.Reset();
                indexed.Bind(1, s.Text(0));
                while (indexed.Step())
                    if (drop.count(IdentKey(indexed.Text(0))))
                        throw EngineError("cannot drop indexed column: \"" + indexed.Text(0) + "\"");
            }
            recreate.push_back(s.Text(1));
        }
    }

    // The autoincrement counter: numbers given out once are never given again.
    std::optional<long long> seq;
    if (db.QueryInt("SELECT COUNT(*) FROM sqlite_schema WHERE type='table' AND name='sqlite_sequence'") > 0) {
        Stmt s = db.Prepare("SELECT seq FROM sqlite_sequence WHERE name=?1");
        s.Bind(1, name);
        if (s.Step()) seq = s.Int(0);
    }

    std::string temp = "hm_rebuild_" + name;
    while (db.HasTable(temp)) temp += "_";
    const std::string cols = rowid + JoinComma(keptCols);

    Transaction tx(db);
    db.Exec("CREATE TABLE " + QuoteIdent(temp) + " (" + JoinComma(keptDefs) + parts.tail);
    db.Exec("INSERT INTO " + QuoteIdent(temp) + " (" + cols + ") SELECT " + cols + " FROM " + QuoteIdent(name) +
            (withoutRowid ? "" : " ORDER BY rowid"));
    db.Exec("DROP TABLE " + QuoteIdent(name));
    db.Exec("ALTER TABLE " + QuoteIdent(temp) + " RENAME TO " + QuoteIdent(name));
    for (const std::string& text : recreate) db.Exec(text);
    if (seq) {
        Stmt update = db.Prepare("UPDATE sqlite_sequence SET seq = MAX(seq, ?1) WHERE name = ?2");
        update.Bind(1, *seq).Bind(2, name);
        update.Run();
        if (db.Changes() == 0) {
            Stmt insert = db.Prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)");
            insert.Bind(1, *seq).Bind(2, name);
            insert.Run();
        }
    }
    tx.Commit();
    return dropped;
}

} // namespace hm
