// The change stamp of a statistics database: a token that every unit of work that changes the database draws anew,
// so that a published site can tell whether the database still holds what its pages show.
#pragma once
#include <string>

namespace hm {

class Db;

// The table of the stamp: one row, its Token 32 hexadecimal digits drawn at random. Equal tokens mean the same
// content: every unit of work that changed anything in the file (a log's counts, a merge, a clean, a column
// removal, an upgrade ...) drew a new one when it committed, whatever program folder ran it; only the units that
// derive values from the content (the skills, the totals of the page step) leave it as it is (see Transaction).
//
// A program that draws no stamp (an older version, the sqlite3 shell) is seen by the file change counter SQLite
// keeps in the database's header (bytes 24-27, one more at every commit of anyone in rollback-journal mode): the
// row's FileCounter is the counter the last unit of work of this program left. A counter that differs from it
// means a commit by such a program since: the next unit of work of this program draws a new token for it, also a
// unit of derived values, and a reader sees it until then (ReadStamp's changedElsewhere).
inline constexpr const char* kChangeStampTable = "ChangeStamp";

// Adds the table with a token of its own to a database that lacks it (databases written before it existed), and
// its FileCounter to a table without one; writes nothing to a database that has both.
void EnsureChangeStamp(Db& db);

// The token now; empty when the database has no stamp.
std::string ReadChangeStamp(Db& db);

// The stamp as a job reads it before it decides what to make: the token, the file change counter, and whether a
// program that draws no stamp changed the database since the last unit of work of this program (a database whose
// row has no counter yet counts as changed). Read together, in one read transaction when none is open.
struct StampReading {
    std::string token;          // empty: the database has no stamp
    long long counter = -1;     // -1: not known
    bool changedElsewhere = false;
};
StampReading ReadStamp(Db& db);

// The file change counter in the database's header as the file holds it now; -1 when it cannot be read. A reader
// holding a transaction reads what was committed last.
long long FileChangeCounter(Db& db);

// At the commit of the outermost unit of work that changed the database (`changes`: more than derived values), on
// its connection, inside the unit; `counterAtStart` is the file change counter when the unit began (-1 when not
// known). Draws a new token when the unit changes the content or a program that draws no stamp committed since
// this program's last unit, and records the counter the commit leaves. A connection that follows the stamp
// (Db::FollowChangeStamp) follows on to the token the commit leaves when nothing came in between (the database
// held the token it followed, and, where it followed a counter, still that counter), else it stops following.
// Nothing for a database without a stamp.
void StampCommittingUnit(Db& db, bool changes, long long counterAtStart);

// In a copy of the database whose content is to replace the database's whole (the compaction, which changes no
// content), made while no other program could commit: where the database held what this program's last unit of work
// left (its recorded counter is `counter`, the file change counter of the database now), the copy records the
// counter that the replacement's commit leaves, so that the replacement is not taken for another program's change.
// Nothing for a copy without a stamp or with another counter.
void CarryStampIntoCopy(Db& copy, long long counter);

// The token now when the connection followed the stamp to it (every change since the token it began to follow was
// its own); empty otherwise.
std::string StampFollowedToNow(Db& db);

} // namespace hm
