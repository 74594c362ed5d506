// The cross-check of the player tables.
#include "store/crosscheck.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "store/db.h"

namespace hm {

namespace {

// Whether two column values differ as the program compares them: a null on either side is never a difference;
// numbers compare by value, texts exactly (capitals count).
bool ValuesDiffer(const Stmt& a, int ca, const Stmt& b, int cb) {
    const int ta = sqlite3_column_type(a.handle(), ca);
    const int tb = sqlite3_column_type(b.handle(), cb);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return false;
    const bool numA = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT;
    const bool numB = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (numA && numB) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) return a.Int(ca) != b.Int(cb);
        return a.Double(ca) != b.Double(cb);
    }
    return a.Text(ca) != b.Text(cb);
}

// One repeated field of a partner table: its column, the warnings line of a repair, and the statement that
// writes the tbJeu value into the partner row.
struct RepeatedField {
    std::string column;
    std::string warning;
    Stmt update;
};

// The partner rows of one table: the first row of a player key, the fields it repeats, and the warnings line
// of a missing row.
class PartnerTable {
public:
    PartnerTable(Db& db, const ColumnNames& c, const std::string& table, const std::string& missingWarning,
                 std::vector<std::pair<std::string, std::string>> fields)
        : missing_(missingWarning) {
        std::string select = "SELECT rowid";
        for (auto& [column, warning] : fields) {
            select += ", " + QuoteIdent(column);
            fields_.push_back({column, warning,
                               db.Prepare("UPDATE " + QuoteIdent(table) + " SET " + QuoteIdent(column) +
                                          " = ?1 WHERE rowid = ?2")});
        }
        first_ = db.Prepare(select + " FROM " + QuoteIdent(table) + " WHERE " + QuoteIdent(c.CryptAttacker) +
                            " = ?1 ORDER BY rowid LIMIT 1");
    }

    // Compares the partner row of the tbJeu row under `jeu` (whose columns jeuCols[i] hold the fields in order)
    // and repairs it field by field.
    void Check(App& app, const Stmt& jeu, const std::string& key, const std::vector<int>& jeuCols) {
        first_.Reset();
        first_.Bind(1, key);
        if (!first_.Step()) {
            AppendWarning(app, missing_);
            return;
        }
        const long long rowid = first_.Int(0);
        std::vector<char> differ(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) differ[i] = ValuesDiffer(jeu, jeuCols[i], first_, int(i) + 1);
        first_.Reset();
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (!differ[i]) continue;
            AppendWarning(app, fields_[i].warning);
            Stmt& update = fields_[i].update;
            update.Reset();
            update.BindValue(1, jeu, jeuCols[i]).Bind(2, rowid);
            update.Run();
        }
    }

    const std::vector<RepeatedField>& Fields() const { return fields_; }

private:
    std::string missing_;
    std::vector<RepeatedField> fields_;
    Stmt first_;
};

} // namespace

void CrossCheckPlayerTables(App& app, Db& db) {
    const ColumnNames& c = app.Crypt;
    WriteConsole(app, "Cross checking tbJeu and WeaponUsedRS");
    Transaction tx(db);

    const std::string ending = " " + c.CryptAttacker;
    PartnerTable weapons(
        db, c, "WeaponUsed", "WeaponUsedRS.RecordCount " + c.CryptAttacker + "will not calculate correctly",
        {{c.CryptPlayerId, "tbJeuRS.Fields(" + c.CryptPlayerId + ").Value <> WeaponUsedRS.Fields(" + c.CryptPlayerId +
                               ").Value" + ending},
         {c.CryptKill, "tbJeuRS.Fields(CryptKill).Value <> WeaponUsedRS.Fields(CryptKill).Value" + ending},
         {c.CryptColorname,
          "tbJeuRS.Fields(CryptColorname).Value <> WeaponUsedRS.Fields(CryptColorname).Value" + ending},
         {c.CryptRound, "tbJeuRS.Fields(CryptRound).Value <> WeaponUsedRS.Fields(CryptRound).Value" + ending}});
    PartnerTable maps(
        db, c, "MapPlayed", "MapPlayedRS.RecordCount " + c.CryptAttacker + "will not calculate correctly",
        {{c.CryptPlayerId, "tbjeuRS.Fields(" + c.CryptPlayerId + ").Value <> MapPlayedRS.Fields(" + c.CryptPlayerId +
                               ").Value" + ending}});

    // The walk reads the attacker first, then every field a partner repeats, in the partners' order.
    std::string select = "SELECT " + QuoteIdent(c.CryptAttacker);
    std::vector<int> weaponCols, mapCols;
    int col = 1;
    for (auto& f : weapons.Fields()) {
        select += ", " + QuoteIdent(f.column);
        weaponCols.push_back(col++);
    }
    for (auto& f : maps.Fields()) {
        select += ", " + QuoteIdent(f.column);
        mapCols.push_back(col++);
    }
    SetBarMax(app, static_cast<long>(db.RowCount("tbJeu")));
    Stmt walk = db.Prepare(select + " FROM tbJeu ORDER BY rowid");
    while (walk.Step()) {
        const std::string key = walk.Text(0);
        weapons.Check(app, walk, key, weaponCols);
        maps.Check(app, walk, key, mapCols);
        IncBar(app);
    }
    walk = Stmt();
    tx.Commit();
    WriteConsole(app, "Cross checking tbjeu and WeaponUsedRS : OK");
}

} // namespace hm
