// Removal of the per-item count columns that no player uses, and the table rebuild that removes columns fast.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;
class Db;

// When "Cleanup unused Maps/Games Types" is ticked: drops the game-type and objective columns of tbJeu and the
// map columns of MapPlayed whose total over all player rows is 0 or less, deletes their lookup rows (tbtype,
// tbobjectives, tbmap), and rebuilds gametype.cfg, objectives.cfg and maps.cfg from the lookup rows that remain.
// Weapon and location columns, fixed columns and columns that a kept item still uses are never dropped; an empty
// total (no player rows) keeps its item. The totals are read in one scan per table; they and the lookup rows
// are read inside the unit of work that drops (which first waits for another program's unit on the database), and
// each table is rebuilt at most once. A section that meets an item without its columns stops there (the sections
// after it do not run); every failure writes "Error dropping stuff " with the error number and description to
// the warnings, and the console then ends with "Dropping unused fields : FAILED". Never throws.
void DropUnusedFields(App& app, Db& db);

// Removes the named columns (without regard to ASCII case; names the table lacks are passed over) by rebuilding
// the table once: definitions, defaults, row ids, indexes, triggers and the autoincrement counter are kept.
// One unit of work; throws DbError (nothing changed) for a primary-key or indexed column. Returns how many
// columns were removed.
int DropTableColumns(Db& db, std::string_view table, const std::vector<std::string>& columns);

} // namespace hm
