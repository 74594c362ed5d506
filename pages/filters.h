// The player filters of the page step: the banned-name purge and the pruning of stale players, the ranking
// thresholds, and the authorised-name test every page writer applies before it lists a player.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;
class Db;

// The authorised names (the entries of ListFilter), made ready once: lower-cased, with "<", ">" and blanks written
// as the key form writes them. Empty: everybody is authorised.
class AuthorisedNames {
public:
    explicit AuthorisedNames(const std::vector<std::string>& listFilter);
    // Whether the lower-cased player key contains one of the entries (an empty entry matches every key).
    bool Allows(const std::string& key) const;
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<std::string> entries_;
};

// The authorised-name test of one player key, as ListFilter stands now.
bool IsAuthorizedName(const App& app, const std::string& key);

// Deletes from tbJeu and tbattacker, in one unit of work, the players whose lower-cased key matches a ListBan
// entry (a LIKE pattern, anywhere in the key; a console line "Dropping player : " per player), then the players
// whose last update falls before the pruning period (the text of `pruning`, whole days; 0 or empty: none), with
// a console line that says how many went ("Pruning (5 days) : 10 players deleted").
// A period that is not a whole number of days, or is negative, prunes nobody and says so on the console.
void PrunePlayers(App& app, Db& db);

// The players of a database that a banned name deletes at the next page step (the rule PrunePlayers applies):
// how many, and the readable names of the first `shown` of them, those with the most kills first.
struct BannedPlayers {
    long long count = 0;
    std::vector<std::string> first;
};
BannedPlayers PlayersBannedBy(const App& app, Db& db, const std::string& entry, int shown);
// The pruning period of a `pruning` text: its whole number of days (0 prunes nobody); none when the text is empty,
// not a whole number or negative (nobody is pruned then either).
std::optional<long long> PruningDays(std::string_view pruning);
// Whether players are pruned by the day of their last game: a pruning period above 0 days.
bool PrunesByAge(std::string_view pruning);

// The ranking thresholds: the minimum kills (`Ranked`) and rounds (`MinRoundsToRank`) of a ranked player.
struct RankThresholds {
    long long kills = 1;
    long long rounds = 1;
};

// Reads the thresholds; an empty box is set to "1" first (the setting itself changes). False, with a console
// line naming the box, when a box holds something other than a whole number (it never reaches a query).
[[nodiscard]] bool ReadRankThresholds(App& app, RankThresholds& out);

} // namespace hm
