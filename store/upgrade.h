// Format check and upgrades of older statistics databases.
#pragma once
#include <string>

namespace hm {

struct App;
class Db;

// False when the file has no WeaponUsed table (or is missing, or is no database); never creates the file.
// Sets MaxNameLen from the defined size of WeaponUsed.attacker (10..90, else 90) and converts a database of the
// older layout (no MapPlayed) with ConvertMapPlayed. A conversion error is thrown as DbError; the file is then
// left as it was. Adds the tables of later versions that a file lacks: the record of counted logs and the change
// stamp. A lock of another program is waited for as the thread's DatabaseWaitScope says; a wait the admin stopped
// is thrown (DbError, IsWaitStopped).
[[nodiscard]] bool CheckDatabaseFormat(App& app, const std::string& path);

// What the format check of a database that may be shared came to.
enum class DatabaseFormat {
    Ok,
    Unfit,         // not a statistics database, or one that could not be converted (CheckDatabaseFormat's false)
    Unavailable,   // busy, locked by another connection, or not to be opened: its format is not known
};
struct FormatCheck {
    DatabaseFormat format = DatabaseFormat::Ok;
    std::string why;   // for Unavailable: the reason, for the console
};
// CheckDatabaseFormat for a database another program (a program folder of its own) may hold locked: a lock is
// waited for up to waitSeconds, as the job's units of work wait for it (base/dbwait.h: said on the console as it
// begins, and the admin can stop it). A database still busy then, whose wait was stopped, or that cannot be opened,
// is Unavailable rather than Unfit.
[[nodiscard]] FormatCheck CheckSharedDatabaseFormat(App& app, const std::string& path, int waitSeconds);
// Moves the per-map columns of tbJeu into a new MapPlayed table, in the database named by Datapath, as one unit
// of work. Throws DbError on failure (nothing changed). Nothing when the unit finds MapPlayed there (another program
// sharing the database converted it while this one waited for its lock).
void ConvertMapPlayed(App& app);
// Adds an integer column (default 0) to tbJeu when it lacks it. False when tbJeu cannot be read or the addition
// failed ("Adding <column> to tbJeu : FAILED").
[[nodiscard]] bool AddTbJeuField(App& app, const std::string& path, const std::string& column);

// Adds the tables of later versions that the database lacks: the record of counted logs (store/countedlogs.h) and the
// change stamp (store/changestamp.h). Each is checked again inside its own write transaction, so two programs may
// do it at once. Throws DbError.
void AddLaterTables(Db& db);

// The name width a defined size of WeaponUsed.attacker gives: the size when 10..90, else 90.
int NameLenFromSize(long long definedSize);

} // namespace hm
