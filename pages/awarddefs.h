// The award definitions of config/AllAwards.cfg: one award per line, "title;winners;description;criteria;flag",
// its criteria terms ("[Khead] + [tbjeu.frags]") checked against the columns the statistics database really has,
// and the file of the built-in default awards.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hm {

struct App;
class Db;

// The title an award gets when none of its criteria terms names a column.
inline constexpr const char* kRemovedAwardTitle = "Removed";

// The column a valid criteria term reads: the table that holds it ("tbJeu" or "WeaponUsed") and the column's own
// name as the database spells it.
struct AwardTermColumn {
    std::string table;
    std::string column;
};

// One award line.
struct AwardDefinition {
    std::string Title;              // field 1 as read; "Removed" when no term is valid
    int WinnerCount = 0;            // field 2: its leading number, rounded half to even
    std::string Description;        // field 3 as read (may hold HTML)
    std::string Criteria;           // field 4 as read, blanks included
    bool ShowLessEq0Award = false;  // field 5: "1"/"0", "True"/"False" or any number
    std::vector<bool> TermValid;    // one per criteria term: it names an existing column
    // One per criteria term: the column a valid term reads (empty for an invalid term).
    std::vector<AwardTermColumn> TermColumns;
};

// AppPath/config/AllAwards.cfg.
std::string AwardsFilePath(const App& app);

// Whether a line of the award file is an award: not empty and not beginning with "//" (at its very start).
bool IsAwardLine(std::string_view line);

// The criteria cut at every "+", blanks kept; an empty criteria text has no term.
std::vector<std::string> SplitCriteriaTerms(const std::string& criteria);

// The number of winners of field 2: the number it begins with (blanks anywhere ignored), rounded half to even;
// 0 for a field that does not begin with a number.
int ReadWinnerCount(std::string_view field);
// The show-zero flag of field 5: "True"/"False" in any case, or a number (true when not 0); empty, missing or
// anything else reads false.
bool ReadAwardFlag(std::string_view field);

// The fields of one award line (pieces beyond the fifth ignored, missing pieces empty); terms not yet checked.
AwardDefinition ParseAwardLine(std::string_view line);

// The columns criteria terms may name: every column of tbJeu and of WeaponUsed. A term is valid when, trimmed
// and lower-cased, it reads "[c]", "[tbjeu.c]" or "[weaponused.c]" for one of them (c without regard to case).
// Every name serves for both prefixes; the term then reads the column from the table it names when that table
// has it, otherwise from the one that has it (tbJeu first for a bare name).
class AwardColumns {
public:
    AwardColumns(const std::vector<std::string>& playerColumns, const std::vector<std::string>& weaponColumns);
    // The live columns of the database; throws when tbJeu or WeaponUsed is missing.
    static AwardColumns Read(Db& db);

    std::optional<AwardTermColumn> Resolve(std::string_view term) const;

private:
    struct Where {
        std::string inPlayer, inWeapon;   // the column's name in each table; empty where it is absent
    };
    std::unordered_map<std::string, Where> byLower_;
};

// Sets TermValid and TermColumns of an award from its criteria, and its title to "Removed" when no term is valid.
void CheckAwardTerms(AwardDefinition& award, const AwardColumns& columns);

// Reads the award file (the caller makes sure it exists; its lines end as in every list file, ReadConfigLines) into
// `awards` and checks every term against the database's columns. Returns the number of award lines; 0 when there is
// none, and then neither `awards` nor the database is touched. A file that cannot be read, or a database without tbJeu
// or WeaponUsed, throws.
int LoadAwardDefinitions(const App& app, Db& db, std::vector<AwardDefinition>& awards);

// The 26 built-in award lines, in their order.
const std::vector<std::string>& DefaultAwardLines();
// Replaces the award file with the built-in lines, each ended by CR LF. False when it cannot be written.
bool WriteDefaultAwards(const App& app);

} // namespace hm
