// "Clean db": removes every player whose kill count is below the threshold typed into ClearKill.
#pragma once
#include <string>

namespace hm {

struct App;
class Db;

// The threshold of ClearKill as a whole number. False for anything else (empty text, pasted SQL, a sign).
bool ReadKillThreshold(const std::string& text, long long& threshold);

// Deletes the players whose frags are below threshold from tbJeu, their rows of tbattacker and MapPlayed (by
// player key), and the rows of WeaponUsed whose own frags are below it, as one unit of work. Returns how many
// player rows of tbJeu were removed. Throws DbError (nothing deleted).
long long DeletePlayersUnder(App& app, Db& db, long long threshold);

// The handler of "Clean db". Runs with the window unlocked; a second click while it runs starts nothing.
// A threshold that is not a whole number is refused with a message before the database is opened.
void ClearDb_Click(App& app);

} // namespace hm
