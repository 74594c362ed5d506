// "Compact & Repair": the engine's compaction of a database, written back into the database file itself.
#pragma once
#include <string>

#include "store/db.h"

namespace hm {

struct App;

// Compacts the database at path while holding its write lock, from the snapshot until the compacted content is in
// the file, so that no other program's unit of work falls between them: the lock is waited for as every unit of
// work waits (base/dbwait.h). The engine's compaction copies the database into temp/mkr.tmp, written in the file
// format the profile's JetVersion selects, whose integrity is checked; the copy is then written into the database
// file through the engine's own journal (the same file: its owner, group and mode stay, and every other program's
// connection goes on with the one database). Both run off the window's thread, which yields to the window system
// until they end (base/offthread.h). A failed compaction ("Error repairing database ...", nothing of it stays in
// temp) and a failed copy back ("Error copying ...", rolled back; nothing of it stays in temp either) leave the
// database as it was; both are not ok, with the message to show, and close their console line with ": FAILED". A wait for another program's
// lock that the admin stopped has no message to show: the console says it.
OpResult CompactDatabase(App& app, const std::string& path);

} // namespace hm
