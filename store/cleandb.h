// "Clean db": removes every player whose kill count is below a threshold.
#pragma once
#include <optional>
#include <string>

#include "store/db.h"

namespace hm {

struct App;

// The threshold typed into ClearKill as a whole number. Nothing for any other text (empty text, pasted SQL, a sign).
std::optional<long long> ReadKillThreshold(const std::string& text);

// How many players of tbJeu have frags below threshold: the players DeletePlayersUnder removes.
long long CountPlayersUnder(App& app, Db& db, long long threshold);

// Deletes the players whose frags are below threshold from tbJeu, their rows of tbattacker and MapPlayed (by
// player key), and the rows of WeaponUsed whose own frags are below it, as one unit of work. Returns how many
// player rows of tbJeu were removed. Throws DbError (nothing deleted).
long long DeletePlayersUnder(App& app, Db& db, long long threshold);

// The clean of the database file at path: counts the players under threshold (the progress bar's maximum) and
// deletes them in one unit of work, then drops the per-item columns nobody uses any more (DropUnusedFields, a unit
// of its own), with its console lines. A database without
// MapPlayed is left alone: not ok, with the message to show. Throws DbError for other database errors.
OpResult CleanDatabase(App& app, const std::string& path, long long threshold);

} // namespace hm
