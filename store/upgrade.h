// Format check and upgrades of older statistics databases.
#pragma once
#include <string>

namespace hm {

struct App;

// False when the file has no WeaponUsed table (or is missing, or is no database); never creates the file.
// Sets MaxNameLen from the defined size of WeaponUsed.attacker (10..90, else 90) and converts a database of the
// older layout (no MapPlayed) with ConvertMapPlayed. A conversion error is thrown as DbError; the file is then
// left as it was. Adds the tables of later versions that a file lacks: the record of counted logs and the change
// stamp.
[[nodiscard]] bool CheckDatabaseFormat(App& app, const std::string& path);
// Moves the per-map columns of tbJeu into a new MapPlayed table, in the database named by Datapath, as one unit
// of work. Throws DbError on failure (nothing changed).
void ConvertMapPlayed(App& app);
// Adds an integer column (default 0) to tbJeu when it lacks it. False when tbJeu cannot be read or the addition
// failed ("Adding <column> to tbJeu : FAILED").
[[nodiscard]] bool AddTbJeuField(App& app, const std::string& path, const std::string& column);

// The name width a defined size of WeaponUsed.attacker gives: the size when 10..90, else 90.
int NameLenFromSize(long long definedSize);

} // namespace hm
