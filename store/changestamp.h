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
inline constexpr const char* kChangeStampTable = "ChangeStamp";

// Adds the table with a token of its own to a database that lacks it (databases written before it existed);
// writes nothing to a database that has it.
void EnsureChangeStamp(Db& db);

// The token now; empty when the database has no stamp.
std::string ReadChangeStamp(Db& db);

// Draws a new token, inside the unit of work whose changes it marks; nothing for a database without a stamp. A
// connection that follows the stamp (Db::FollowChangeStamp) follows on to the new token when the database held the
// one it followed, else it stops following.
void RenewChangeStamp(Db& db);

// The token now when the connection followed the stamp to it (every change since the token it began to follow was
// its own); empty otherwise.
std::string StampFollowedToNow(Db& db);

} // namespace hm
