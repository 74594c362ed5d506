// The merge by GUID: rows of the player table that carry the same GUID belong to one player who played under
// several names; each is merged into the row of that GUID updated after it.
#pragma once
#include <string>

namespace hm {

struct App;
class Db;

// A GUID takes part in a pair when it is not empty and the number it begins with is not 0 (so "0", "" and a GUID
// that begins with a letter never do).
bool GuidTakesPart(const std::string& guid);

// Pairs the rows of tbJeu by GUID (exact text) and merges them on the caller's connection. automatic: each row
// goes into the next of its GUID (ordered by the date of the last update), silently; otherwise the user is asked
// about each pair and which name is the new one. The pass ends at the first merge that fails on a database error
// (the merge may then have closed the connection), and at Cancel.
void MergeByGuid(App& app, bool automatic, Db& connection);

} // namespace hm
