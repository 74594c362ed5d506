// The per-item count columns and lookup rows that the configuration lists call for.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace hm {

struct App;
class Db;

// The column limit of tbJeu, WeaponUsed and MapPlayed.
inline constexpr int kMaxTableColumns = 250;

// Adds per-item count columns (INTEGER DEFAULT 0), table by table in the order given, as one ALTER TABLE ADD COLUMN
// each would. When the tables from the first one named to the last one in the file are all empty (a new database),
// they are made again at once instead: each from its own definition with its new columns at the end, the very text
// the ALTERs would leave, in their order, with their indexes. Throws DbError.
void AddItemColumns(Db& db, const std::vector<std::pair<std::string, std::vector<std::string>>>& columns);

// Reloads the configuration lists and adds every missing lookup row and count column, in one transaction.
// Throws DbError when a statement fails (nothing of the update is kept).
void UpdateDatabaseFields(App& app, Db& db);

} // namespace hm
