// The closing stages of a parsing pass: rows for the new players, the pass's counts added on top of the stored
// ones, name forms, last update, GUID and longest streak renewed, the GUID stamps of the extra tables, Score
// recomputed, and the old pages of temp deleted.
//
// Every write goes through prepared statements. A player's counts reach each of his rows in one UPDATE that names
// only the columns the pass changes (statements kept per set of columns); the counts of two items that share one
// column, and of two keys that differ only in case (they share one set of rows), are summed before it.
#pragma once

namespace hm {

struct App;
class Db;
struct PassState;
class StatMatrix;
class ExtraTablesWriter;

// "Adding players to tbjeu": a tbJeu row (frags 0) and its WeaponUsed and MapPlayed rows for every included
// player whose key matches no tbJeu row; then the row counts of the three tables are compared.
void AddPlayersToTbJeu(App& app, Db& db, const PassState& players);

// "Writing stats to database": the counts of every included player with rounds in the pass added to his rows,
// the GUID of each of them stamped on the pass's kill journal when one is given (ExtraTables ticked), Score for
// every row, the closing console lines, and unless NoHTML is ticked "Cleaning old temp data".
void WriteStatsToDatabase(App& app, Db& db, const PassState& players, const StatMatrix& matrix,
                          ExtraTablesWriter* journal = nullptr);

// "Cleaning old temp data": deletes the *.html pages in the temp folder.
void CleanOldTempData(App& app);

} // namespace hm
