// The closing stages of a parsing pass: rows for the new players, the pass's counts added on top of the stored
// ones, name forms, last update, GUID and longest streak renewed, the GUID stamps of the extra tables, Score
// recomputed, and the old pages of temp deleted.
//
// Every write goes through statements prepared once per pass. A player's counts reach each of his rows in one
// statement: the UPDATE that adds to every count column, or, for the rows of a new player, the INSERT of the whole
// row; the counts of two items that share one column, and of two keys that differ only in case (they share one set
// of rows), are summed before it.
#pragma once
#include <cstdint>
#include <vector>

#include "logparse/players.h"

namespace hm {

struct App;
class Db;
struct PassState;
class StatMatrix;
class ExtraTablesWriter;

// The rows "Adding players to tbjeu" found missing.
struct NewPlayerRows {
    // Per record of the player list: for an included player whose key (compared as the database compares text)
    // matches no row, the first record of that key; else -1.
    std::vector<int32_t> firstOf;
    // The rows are not written yet: the writing stage writes each new key's rows whole, counts included. Else they
    // were added empty, as the writing stage's searches then find them.
    bool deferred = false;
};

// "Adding players to tbjeu": a tbJeu row (frags 0) and its WeaponUsed and MapPlayed rows for every included
// player whose key matches no tbJeu row (in a pass over a grown log, but for those all of whose entries were
// counted before: `start`); then the row counts of the three tables are compared. Where the tables' defaults
// allow it, the rows are left to the writing stage, which writes each of them once, whole.
NewPlayerRows AddPlayersToTbJeu(App& app, Db& db, const PassState& players, const CountStart& start = {});

// "Writing stats to database": the counts of every included player with counts in the pass added to his rows (the
// new rows of `added` written whole), Score for every row, the closing console lines, and unless NoHTML is ticked
// "Cleaning old temp data". A set of rows takes its name forms, GUID and longest streak from every player of the
// log who has them, as a pass over the whole log gives them (in a pass over a grown log, also from those whose
// entries were all counted before); the GUID of each such player is stamped on the kill journal when one is given
// (ExtraTables ticked).
void WriteStatsToDatabase(App& app, Db& db, const PassState& players, const StatMatrix& matrix,
                          const NewPlayerRows& added, ExtraTablesWriter* journal = nullptr);

// In a pass over a grown log, with the merge by GUID of every job: a player counted before whose rows a merge has
// taken into another player's, and whom the pass gave new rows for what the log added, is merged again into the
// row that carries his GUID (the last of them in the merge's order), as that merge took the rest of his counts
// there. A merge that fails on a database error throws (the pass's unit of work is then undone).
void MergeReturningPlayers(App& app, Db& db, const PassState& players, const NewPlayerRows& added,
                           const CountStart& start);

// "Cleaning old temp data": deletes the *.html pages in the temp folder.
void CleanOldTempData(App& app);

} // namespace hm
