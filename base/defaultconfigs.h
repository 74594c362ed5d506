// The built-in contents of the six list files under config/, written at start-up for each file that is missing.
// Every line ends with CR LF; a writer replaces the whole file (through a temporary file and a rename).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hm {

struct App;
struct ColumnNames;

// Each returns false when the file could not be written.
bool WriteDefaultMaps(const App& app);             // maps.cfg: empty
bool WriteDefaultLocations(const App& app);        // LocationsAndWeights.cfg
bool WriteDefaultWeapons(const App& app);          // WeaponsAndWeights.cfg
bool WriteDefaultGameTypes(const App& app);        // gametype.cfg
bool WriteDefaultObjectives(const App& app);       // objectives.cfg
bool WriteDefaultAdditionalSkill(const App& app);  // AdditionalSkill.cfg, its first lines from the column names

// The lines of AdditionalSkill.cfg for these column names.
std::vector<std::string> DefaultAdditionalSkillLines(const ColumnNames& columns);

// Whether a player-table column (its name trimmed and in lower case) is one of a built-in objective ("bomb_plant")
// or game type ("ktdm", "mtdm"): the column is there once a counted log has the item, and the removal of unused
// columns drops it while no player has any.
bool IsBuiltInItemColumn(std::string_view lowerName);

} // namespace hm
