// The merge controls of the database tab: "Merge" (two names typed by the user), "Auto Merge By Guid" and
// "Autodetect" (by name, asking about each close pair, or by GUID, asking about each pair).
#pragma once

#include "store/merge.h"

namespace hm {

struct App;
class Db;

// Merges oldEntry into newEntry (see MergePlayers) and shows the message it ends with; silent leaves out only the
// closing success message.
MergeResult MergePlayerStats(App& app, const PlayerRecord& oldEntry, const PlayerRecord& newEntry, bool silent,
                             Db& connection);
// The merge by GUID (see MergeGuidPairs) with its messages as boxes. automatic: every pair silently; otherwise
// the user is asked about each pair and which name is the new one.
void MergeByGuid(App& app, bool automatic, Db& connection);

// "Merge": merges the player named in Old_Name into the one named in New_Name, after a question that names both
// ("Merge 'a' into 'b' ? ...", No the default; No merges nothing: "Merging : cancelled, nothing merged"). The
// console's closing line says whether it did: "Merging Done", or "Merging : nothing merged" (a name that no
// player carries, both names one player: not asked about) and "Merging : FAILED, nothing merged" (a database
// error).
void Merge_Click(App& app);
// "Auto Merge GUID": asks first, naming how many players would go into others ("Merge 30 players into the players
// who share their GUID?", No the default), then merges every group of rows sharing a GUID without further
// questions and ends with the count ("Merging : Done, 30 players merged"). No merges nothing and says so.
void btnAutoMerge_Click(App& app);
// Asks for a tolerance, then offers each pair of names whose score is above it for a merge. Cancel (an empty
// answer) ends the search with nothing done.
void SearchDuplicateNames(App& app);
// "Autodetect": the search by name or by GUID, as the option buttons choose; it ends with the console line
// "Autodetect : n player(s) merged".
void autodetect_Click(App& app);
// Binds the three buttons.
void WireMergeHandlers(App& app);

} // namespace hm
