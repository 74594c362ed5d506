// Merging one player into another: everything the old player has counted is added to the new player in the
// player, weapon and map tables, the old player's rows go, and the kill and action journals carry the new key.
// The merge by GUID (store/mergeguid.h) and the duplicate-name search (store/duplicates.h) start it as well.
#pragma once
#include <string>

#include "base/console.h"
#include "store/playerrecord.h"

namespace hm {

struct App;
class Db;

// What a merge came to.
enum class MergeResult {
    Merged,     // the old player's counts are now the new player's
    Skipped,    // a player was not found, or both entries select the same player: nothing changed
    Failed,     // a database error: nothing changed (the merge is one unit of work)
};

// The stored key of a readable name: "<", ">" and blanks written as "&#60;", "&#62;", "&#32;". Nothing else
// changes (no cut, colour codes kept).
std::string StoredPlayerKey(const std::string& name);

// Merges the player that oldEntry selects into the one newEntry selects. An entry selects the rows whose key is
// the stored key of its Name and, when its PlayerId is not 0, whose player_id is PlayerId. Every row the old
// entry selects is added to the first row of the new entry (summed, or the larger value kept for longest and
// kkkkk), the new row's round and SkillPerRound are repaired, the old rows are deleted and the journals renamed.
// The whole merge is one transaction. After a failed deletion or rename (or a failed commit) the connection is
// closed. Shows nothing: every end comes back with the message for the user.
struct MergeOutcome {
    MergeResult result;
    Notice notice;   // why it stopped, or "player stats successfully merged"
};
MergeOutcome MergePlayers(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, Db& connection);

// Whether MergePlayers would merge the two entries: each selects a player, and not the same one. Reads only; a
// database error passes to the caller.
bool MergeFindsTwoPlayers(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, Db& connection);

} // namespace hm
