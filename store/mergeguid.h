// The merge by GUID: rows of the player table that carry the same GUID belong to one player who played under
// several names; each is merged into the row of that GUID updated after it.
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/playerrecord.h"

namespace hm {

struct App;
class Db;

// A GUID takes part in a pair when it is not empty and the number it begins with is not 0 (so "0", "" and a GUID
// that begins with a letter never do).
bool GuidTakesPart(const std::string& guid);

// How many players a pass without questions merges into others: in each group of rows sharing a GUID every row
// but the one updated last. Reads the table as the pass does; throws DbError when it cannot (an old database).
long long CountGuidMerges(App& app, Db& connection);

// Whether a pair is merged, and which of its two entries is the new player.
enum class PairAnswer { Merge, MergeIntoFirst, Leave, Cancel };

// What the caller tells and asks the user during a pass.
struct GuidMergeDialog {
    // Every message of the pass: an old database, and why a merge stopped or was skipped.
    std::function<void(const Notice&)> tell;
    // The question about the pair (a, b), a first in the list (Merge: b is the new player). Empty: every pair is
    // merged, each row into the next of its GUID.
    std::function<PairAnswer(const PlayerRecord& a, const PlayerRecord& b)> ask;
};

// Pairs the rows of tbJeu by GUID (exact text) and merges them on the caller's connection, each row into the next
// of its GUID (ordered by the date of the last update) unless the dialog's question says otherwise. The pass ends
// at the first merge that fails on a database error (the merge may then have closed the connection), and at
// Cancel. Returns the player_id of each row that a merge added counts to (a later merge may have taken it too).
std::vector<int32_t> MergeGuidPairs(App& app, Db& connection, const GuidMergeDialog& dialog);

} // namespace hm
