// Logs that are pieces of one log. A rotation leaves numbered copies beside the log (games_mp.log.2,
// games_mp.log.1, games_mp.log), or copies named by their day (`dateext`: games_mp.log-20261213,
// games_mp.log-20261214, games_mp.log), perhaps compressed (".gz"): counted in one run, they are counted in the
// order they were written, so that each goes on where its server's stream stood after the one before it.
#pragma once
#include <string>
#include <vector>

namespace hm {

struct App;

// The names of an entry's logs in the order they are counted: the pieces of one log (a name and the same name with
// "." and a number added, or with "-", "." or "_" and a day as YYYYMMDD, perhaps followed by a time; either perhaps
// followed by ".gz") stand where the first of them stood: the pieces named by a day oldest first (by the time after
// it on one day), then the numbered pieces highest number first, then the log itself; the other names keep their
// order. A day beside numbered pieces (a day's log kept by hand, or left by an earlier rule) does not unorder them:
// it is counted first, on its own. A piece whose place cannot be told from its name (a day as DDMMYYYY, ".1" beside
// ".01") is `orderUnknown` and keeps its place, on its own.
struct LogPiece {
    std::string name;
    std::string log;   // a piece's: the name of the log it is a piece of
    bool orderUnknown = false;
    bool alone = false;   // counted on its own, in no order with the set's other pieces (orderUnknown, a stray day)
    bool dated = false;   // placed by the day in its name (which a clock set back makes lie)
};
std::vector<LogPiece> OrderLogPieces(const std::vector<std::string>& names);
// The same, and a console line for each piece whose place is not known, naming it.
std::vector<LogPiece> OrderLogPieces(App& app, const std::vector<std::string>& names);

// The log a rotated piece was rotated from: "games_mp.log" for "games_mp.log.1", "games_mp.log.2.gz" or
// "games_mp.log-20261214" (also inside a path), "" for a name without a rotation number or day.
std::string LogOfPiece(const std::string& name);

} // namespace hm
