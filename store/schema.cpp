// The fixed schema of the statistics database.
#include "store/schema.h"

#include "base/core.h"

namespace hm {

namespace {

// These helpers fill ColumnDef in declaration order (name, type, size, nullable, autoIncrement),
// so fields they leave out keep their defaults: size 0, nullable, no auto-increment.
ColumnDef Long(const std::string& n) { return {n, adInteger}; }
ColumnDef Dbl(const std::string& n) { return {n, adDouble}; }
ColumnDef Date(const std::string& n) { return {n, adDate}; }
// Text columns default to size 90, which DeclaredType writes out as VARCHAR(90).
ColumnDef Text(const std::string& n, int size = 90) { return {n, adVarWChar, size}; }
// Takes the definition by value and clears nullable, so CreateTableSql adds NOT NULL for it.
ColumnDef Required(ColumnDef c) {
    c.nullable = false;
    return c;
}
// The column is not nullable and auto-incrementing. DeclaredType makes it INTEGER PRIMARY KEY
// AUTOINCREMENT, and CreateTableSql still appends NOT NULL DEFAULT 0.
ColumnDef AutoNumber(const std::string& n) { return {n, adInteger, 0, false, true}; }

} // namespace

// The list is rebuilt on every call from the names in c, so callers that look tables up repeatedly
// pay for a full rebuild each time. Each index pair is {index name, indexed column}.
std::vector<TableDef> SchemaTables(const ColumnNames& c) {
    std::vector<TableDef> t;
    // value is adLongVarWChar, so it is declared LONGTEXT COLLATE NOCASE and its size of 0 is
    // never used.
    t.push_back({"ServerInfo", {Text("name", 250), {"value", adLongVarWChar}}, {}});
    t.push_back({"tbmap", {Required(Text(c.CryptMap)), Dbl(c.CryptKill)}, {}});
    t.push_back({"tbobjectives", {Required(Text(c.CryptObjectives)), Dbl(c.CryptKill)}, {}});
    t.push_back({"tbWeapon", {Required(Text(c.CryptWeapon)), Dbl(c.CryptKill), Dbl("Weight")}, {}});
    t.push_back({"tbLocation", {Required(Text(c.CryptLocation)), Dbl(c.CryptKill), Dbl("Weight")}, {}});
    t.push_back({"tbattacker", {Required(Text(c.CryptAttacker)), Text(c.CryptLowercase)}, {}});
    t.push_back({"tbtype", {Required(Text(c.CryptType)), Dbl(c.CryptKill)}, {}});
    // Only tbJeu's player_id column is an autonumber. In WeaponUsed and MapPlayed the same column
    // is a plain integer that copies it.
    t.push_back({"tbJeu",
                 {AutoNumber(c.CryptPlayerId),
                  Date(c.CryptLastPlayed),
                  Text(c.CryptColorname),
                  Text(c.CryptLowercase),
                  Text(c.CryptAttacker),
                  Long(c.CryptOtherSuicide),
                  Long(c.CryptKill),
                  Long(c.CryptDeath),
                  Long(c.CryptFiveCombo),
                  Dbl(c.CryptSkill),
                  Dbl(c.CryptSkillPerRound),
                  Long(c.CryptRound),
                  Long(c.CryptLongest),
                  Long(c.CryptSuicides),
                  Long(KillColumn(c.CryptClub)),
                  Long(DeathColumn(c.CryptClub)),
                  Long(KillColumn(c.CryptHandbagged)),
                  Long(DeathColumn(c.CryptHandbagged)),
                  Long(c.CryptArtillery),
                  Long(KillColumn(c.CryptRoadKill)),
                  Long(DeathColumn(c.CryptRoadKill)),
                  Long(c.CryptExplosive),
                  Long(c.CryptFalls),
                  Long(KillColumn(c.CryptRoasted)),
                  Long(DeathColumn(c.CryptRoasted)),
                  Long(c.CryptGrenade),
                  Long(c.CryptShot),
                  Long(c.CryptTeamKills),
                  Long(c.CryptDrowned),
                  Long(c.CryptOtherWeapon),
                  Long(c.CryptGrenadeSuicide),
                  Long(c.CryptArtillerySuicide),
                  Long(KillColumn(c.CryptClubBinoculars)),
                  Long(DeathColumn(c.CryptClubBinoculars)),
                  Text(c.CryptGuid),
                  Long("Sacrifice"),
                  Long("Score")},
                 {{"attacker", c.CryptAttacker}, {"frags", c.CryptKill}}});
    t.push_back({"WeaponUsed",
                 {Long(c.CryptPlayerId), Date(c.CryptLastPlayed), Text(c.CryptAttacker), Text(c.CryptColorname),
                  Long(c.CryptKill), Long(c.CryptRound)},
                 {{"attacker", c.CryptAttacker}, {"frags", c.CryptKill}}});
    t.push_back({"MapPlayed", {Long(c.CryptPlayerId), Text(c.CryptAttacker)}, {{"attacker", c.CryptAttacker}}});
    t.push_back({"AllKills",
                 {AutoNumber("UniqueID"), Text("VictimGUID"), Text("KillerGUID"), Text("VictimTeam"),
                  Text("KillerTeam"), Text("Victim"), Text("Killer"), Text("Weapon"), Text("Mod"), Text("Map"),
                  Text("GameType"), Text("BodyLocation")},
                 {{"Victim", "Victim"}, {"Killer", "Killer"}}});
    t.push_back({"GameAction",
                 {AutoNumber("UniqueID"), Text("GuID"), Text("Team"), Text("Player"), Text("Objective"), Text("Map"),
                  Text("GameType")},
                 {{"Player", "Player"}}});
    return t;
}

// The first table whose name matches without regard to case wins. An unknown name yields a
// TableDef with an empty name and no columns or indexes.
TableDef FindTableDef(const ColumnNames& c, std::string_view table) {
    for (auto& t : SchemaTables(c))
        if (IEquals(t.name, table)) return t;
    return {};
}

// For example, ("tbJeu", "frags") gives "tbJeu_frags".
std::string IndexFileName(std::string_view table, std::string_view index) {
    return std::string(table) + "_" + std::string(index);
}

// Any type code other than the four named cases falls to the VARCHAR branch and uses col.size. For
// example, Text("x") gives VARCHAR(90) COLLATE NOCASE.
std::string DeclaredType(const ColumnDef& col) {
    switch (col.type) {
    case adInteger: return col.autoIncrement ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "INTEGER";
    case adDouble: return "DOUBLE";
    case adDate: return "DATETIME";
    case adLongVarWChar: return "LONGTEXT COLLATE NOCASE";
    default: return "VARCHAR(" + std::to_string(col.size) + ") COLLATE NOCASE";
    }
}

// Integer columns, auto-incrementing ones included, get 0 as their default.
std::string DefaultFor(int typeCode) {
    switch (typeCode) {
    case adInteger:
    case adDouble: return "0";
    case adDate: return std::string("'") + kDefaultDate + "'";
    default: return "''";
    }
}

// Each column becomes its quoted name, its declared type, NOT NULL when it is not nullable, and
// always a DEFAULT clause. Columns are separated by ", " with no separator before the first.
std::string CreateTableSql(const TableDef& t) {
    std::string sql = "CREATE TABLE " + QuoteIdent(t.name) + " (";
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        if (i) sql += ", ";
        sql += QuoteIdent(c.name) + " " + DeclaredType(c);
        if (!c.nullable) sql += " NOT NULL";
        sql += " DEFAULT " + DefaultFor(c.type);
    }
    return sql + ")";
}

// Returns one statement per IndexDef, so a table without indexes gives an empty vector.
std::vector<std::string> CreateIndexSql(const TableDef& t) {
    std::vector<std::string> out;
    for (auto& ix : t.indexes)
        out.push_back("CREATE INDEX " + QuoteIdent(IndexFileName(t.name, ix.name)) + " ON " + QuoteIdent(t.name) +
                      " (" + QuoteIdent(ix.column) + ")");
    return out;
}

// A table absent from the schema has no columns, so every column of it counts as not fixed.
bool IsFixedColumn(const ColumnNames& c, std::string_view table, std::string_view column) {
    TableDef t = FindTableDef(c, table);
    for (auto& col : t.columns)
        if (IEquals(col.name, column)) return true;
    return false;
}

// Only a JetVersion of exactly 4 selects engine type 4. Every other value, 0 included, selects 5.
std::string JetProviderFor(int JetVersion) {
    return JetVersion == 4 ? "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=4;"
                           : "Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Engine Type=5;";
}

void ChooseJetProvider(App& app) { app.JetProvider = JetProviderFor(app.JetVersion); }

std::string ConnectionString(const std::string& provider, const std::string& path) {
    return "Provider=" + provider + ";Data Source=" + path;
}

// This is a plain substring search, so any provider text lacking "Engine Type=4;" (an empty one
// too) counts as 5. JetProviderFor(4) reads back as 4.
int EngineTypeOf(const std::string& provider) {
    return provider.find("Engine Type=4;") != std::string::npos ? 4 : 5;
}

// Resets every name to the default member values of ColumnNames.
void SetColumnNames(ColumnNames& c) { c = ColumnNames{}; }

} // namespace hm
