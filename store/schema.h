// The fixed schema of the statistics database: twelve tables in creation order, their columns, the eight
// indexes, the column defaults, the provider text and the connection string.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store/columns.h"
#include "store/db.h"

namespace hm {

struct App;

struct ColumnDef {
    std::string name;
    int type;               // ColumnType code: 3, 5, 7, 202, 203
    int size = 0;           // defined size of Text columns (90 or 250), else 0
    bool nullable = true;
    bool autoIncrement = false;
};

struct IndexDef {
    std::string name;       // the index's own name ("attacker"); in the file it is prefixed with the table's
    std::string column;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
};

// The twelve tables in creation order: ServerInfo, tbmap, tbobjectives, tbWeapon, tbLocation, tbattacker,
// tbtype, tbJeu, WeaponUsed, MapPlayed, AllKills, GameAction.
std::vector<TableDef> SchemaTables(const ColumnNames& c);
// The table of that name (without regard to case); an empty TableDef when there is none.
TableDef FindTableDef(const ColumnNames& c, std::string_view table);

// Name of an index in the file: indexes are global in SQLite, so the table's name comes first ("tbJeu_attacker").
std::string IndexFileName(std::string_view table, std::string_view index);

// Declared SQL type of a column ("INTEGER", "DOUBLE", "DATETIME", "VARCHAR(90) COLLATE NOCASE", "LONGTEXT ...").
std::string DeclaredType(const ColumnDef& col);
// The default of a type code, as SQL text: 0 for 3 and 5, '1962-12-13 00:00:00' for 7, '' for all others.
std::string DefaultFor(int typeCode);
// CREATE TABLE statement with every default; CREATE INDEX statements of the table.
std::string CreateTableSql(const TableDef& t);
std::vector<std::string> CreateIndexSql(const TableDef& t);

// The fixed columns of tbJeu (37), WeaponUsed (6) and MapPlayed (2): per-item columns never land on these.
bool IsFixedColumn(const ColumnNames& c, std::string_view table, std::string_view column);

// Date default of code-7 columns (13 December 1962).
inline constexpr const char* kDefaultDate = "1962-12-13 00:00:00";

// Provider text: engine type 4 when JetVersion is 4, else 5.
std::string JetProviderFor(int JetVersion);
// Chooses App::JetProvider from App::JetVersion.
void ChooseJetProvider(App& app);
// "Provider=" + provider + ";Data Source=" + path.
std::string ConnectionString(const std::string& provider, const std::string& path);
// The engine type named by a provider text (4 or 5), stored in the file as PRAGMA user_version.
int EngineTypeOf(const std::string& provider);

} // namespace hm
