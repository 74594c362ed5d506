// The column-name constants: the names (and a few name stems and one value) through which queries name the
// columns of the statistics database. Start-up assigns them once with SetColumnNames, before any database is
// touched; they are also initialised here so that an App built by a test already holds them. With them: the
// per-item count columns (base/columnnames.h names them), the three tables that hold the counts, and the two
// layouts of kill and action lines that a parsing pass reads.
#pragma once
#include <cstddef>
#include <string>

#include "base/columnnames.h"

namespace hm {

// Assigns the 36 constants their values (the start-up step).
void SetColumnNames(ColumnNames& c);

// The three tables of per-player counts: tbJeu (the player row, with the game-type, hit-location and objective
// columns), WeaponUsed (the weapon columns) and MapPlayed (the map columns).
enum class CountTable { Players, Weapons, Maps };
inline constexpr CountTable kCountTables[] = {CountTable::Players, CountTable::Weapons, CountTable::Maps};

inline constexpr const char* CountTableName(CountTable table) {
    switch (table) {
    case CountTable::Players: return "tbJeu";
    case CountTable::Weapons: return "WeaponUsed";
    case CountTable::Maps: return "MapPlayed";
    }
    return "";
}

// The two layouts of kill and action lines. Their numbers are the pass numbers the console shows ("Ver 2").
enum class LineLayout {
    Fields13 = 1,   // 13-field kill lines, 6-field action lines
    Fields11 = 2,   // 11-field kill lines (the killer's GUID in field 4), 5-field action lines
};
// The layouts in the order the passes over one log file read them.
inline constexpr LineLayout kPassLayouts[] = {LineLayout::Fields11, LineLayout::Fields13};

inline constexpr int LayoutNumber(LineLayout layout) { return static_cast<int>(layout); }
inline constexpr size_t KillFieldCount(LineLayout layout) { return layout == LineLayout::Fields11 ? 11 : 13; }
inline constexpr size_t ActionFieldCount(LineLayout layout) { return layout == LineLayout::Fields11 ? 5 : 6; }

} // namespace hm
