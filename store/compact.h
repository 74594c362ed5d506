// "Compact & Repair": the engine's compaction of a database file and the whole-file replacement of the original.
#pragma once
#include <string>

#include "store/db.h"

namespace hm {

struct App;

// Copies the database at path through the engine's compaction (VACUUM INTO temp/mkr.tmp, written in the file
// format the profile's JetVersion selects), checks the copy's integrity and puts it in the place of the file (a
// whole-file replacement, never a half-written file). A failed compaction leaves the database as it was ("Error
// repairing database ..."); a failed copy back leaves mkr.tmp in temp. Both are not ok, with the message to show,
// and close their console line with ": FAILED". A compaction whose wait for another program's lock the admin
// stopped (base/dbwait.h) has no message to show: the console says it.
OpResult CompactDatabase(App& app, const std::string& path);

} // namespace hm
