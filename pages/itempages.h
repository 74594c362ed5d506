// The per-item ranking pages (for every weapon, map, hit location and game type, pages that rank the ranked
// players by their kills and deaths with it), and the item names and count columns that the server page and the
// player pages share with them.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/columns.h"

namespace hm {

class Db;
class PageRun;

// ---- item display names, as every page prints them (escaped when the name comes from a log) ----

// Section "Weapon": "_mp" removed, "_" shown as a blank.
std::string WeaponDisplayName(PageRun& run, const std::string& weapon);
// Section "MapCod2" on a Call of Duty 2 server, else "Map": "mp_" removed, "_" shown as a blank, font colours.
std::string MapDisplayName(PageRun& run, const std::string& map, bool callOfDuty2);
// Section "Location": "_" shown as a blank.
std::string LocationDisplayName(PageRun& run, const std::string& location);
// Section "Game Type", unchanged.
std::string GameTypeDisplayName(PageRun& run, const std::string& type);
// Section "Objective": "_" shown as a blank.
std::string ObjectiveDisplayName(PageRun& run, const std::string& objective);

// Whether ServerInfo holds the game row (named by the current LangGame text) with "Call of Duty 2".
bool IsCallOfDuty2Server(PageRun& run);

// The column names of one table (without regard to case), read once: lookup items whose count columns are
// missing are left out of the pages with a warnings line instead of failing the page step.
class TableColumns {
public:
    TableColumns(Db& db, const std::string& table);
    bool Has(const std::string& column) const;
    // Whether the table holds both count columns of an item, its kill and its death column.
    bool HasCounts(const std::string& item) const { return Has(KillColumn(item)) && Has(DeathColumn(item)); }

private:
    std::unordered_set<std::string> names_;
};

// The count columns of one query's select list, each selected once: items whose names differ only in case share
// their columns and read the same result column.
class ColumnSelection {
public:
    // `first`: the result index of the first added column; `prefix`: a table name and "." before each column.
    explicit ColumnSelection(int first, std::string prefix = "") : next_(first), prefix_(std::move(prefix)) {}
    // The result index of the column.
    int Add(const std::string& column);
    // The columns for the select list, each preceded by ",".
    const std::string& Sql() const { return sql_; }
    // One past the last result index.
    int End() const { return next_; }

private:
    int next_;
    std::string prefix_;
    std::string sql_;
    std::unordered_map<std::string, int> index_;
};

// ---- the per-item ranking pages ----

// The four families of items and their page kinds.
enum class ItemFamily { Weapons, Maps, Locations, GameTypes };

// The page kinds of a family, in the order they are written for one item: "wp_kill_", "wp_death_"; "map_kill_",
// "map_death_", "map_ratio_", "map_score_"; "loc_kill_", "loc_death_"; "typ_kill_" ... "typ_score_".
std::vector<std::string> ItemPagePrefixes(ItemFamily family);

// Writes every per-item ranking page into temp: weapons with a kill total above 0 (but "none"), and every map,
// hit location and game type but "none". Each page lists the ranked, authorised players with kills or deaths on
// the item (the ratio page: with deaths), sorted as its kind says, further ties in row order; ranks count the
// listed rows without limit. Each family's counts are read in one pass. Always true.
bool WriteItemPages(PageRun& run);

} // namespace hm
