// The award definitions of config/AllAwards.cfg.
#include "pages/awarddefs.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "base/configlists.h"
#include "base/core.h"
#include "base/textutil.h"
#include "pages/pagetext.h"
#include "store/db.h"

namespace hm {

namespace {

constexpr const char* kAwardsFileName = "AllAwards.cfg";
// The two table names are also the table values a resolved term carries, so the scoring query can
// name a term's column by table.
constexpr const char* kPlayerTable = "tbJeu";
constexpr const char* kWeaponTable = "WeaponUsed";

// The columns of one table in their order; a missing table is an error of the page run.
std::vector<std::string> TableColumns(Db& db, const char* table) {
    // Checked first so that a missing table stops the page run with the table's name in the
    // message.
    if (!db.HasTable(table)) throw std::runtime_error(std::string("no such table: ") + table);
    std::vector<std::string> names;
    for (const ColumnInfo& c : db.Columns(table)) names.push_back(c.name);
    return names;
}

} // namespace

std::string AwardsFilePath(const App& app) { return JoinPath(app.Folder("config"), kAwardsFileName); }

// Only "//" at the very first character marks a comment: "  // note" with leading blanks is taken
// as an award line.
bool IsAwardLine(std::string_view line) { return !line.empty() && !StartsWith(line, "//"); }

std::vector<std::string> SplitCriteriaTerms(const std::string& criteria) {
    // An empty criteria gives no term, so CheckAwardTerms finds nothing valid and the award is
    // retitled "Removed".
    if (criteria.empty()) return {};
    return Split(criteria, "+");
}

int ReadWinnerCount(std::string_view field) {
    // The rounding is half to even, so "2.5" gives 2 and "3.5" gives 4; the result is clamped to
    // int range rather than narrowed, so a huge field reads INT_MAX.
    const long long n = RoundHalfEven(LeadingNumber(field));
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

bool ReadAwardFlag(std::string_view field) {
    const std::string t = Trim(field);
    // "false" and "true" match in any case, so "FALSE" and "True" work.
    if (t.empty() || IEquals(t, "false")) return false;
    if (IEquals(t, "true")) return true;
    char* end = nullptr;
    // The number must take up the whole trimmed text: "1" and "2.5" read true, "0" reads false,
    // and "1x" is rejected below.
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') return false;   // not a number: no defined reading, taken as false
    return v != 0;
}

AwardDefinition ParseAwardLine(std::string_view line) {
    // Split on every ';', so a ';' inside the title or description shifts the later fields one
    // place.
    std::vector<std::string> f = Split(line, ";");
    f.resize(5);   // pieces beyond the fifth are ignored, missing ones are empty
    AwardDefinition a;
    a.Title = f[0];
    a.WinnerCount = ReadWinnerCount(f[1]);
    a.Description = f[2];
    a.Criteria = f[3];
    a.ShowLessEq0Award = ReadAwardFlag(f[4]);
    return a;
}

AwardColumns::AwardColumns(const std::vector<std::string>& playerColumns,
                           const std::vector<std::string>& weaponColumns) {
    for (const std::string& c : playerColumns) {
        // tbJeu and WeaponUsed share one entry per lower-cased name, so a column present in both
        // tables has both spellings set; within one table the first spelling wins when two columns
        // differ only in case.
        Where& w = byLower_[LCase(c)];
        if (w.inPlayer.empty()) w.inPlayer = c;
    }
    for (const std::string& c : weaponColumns) {
        Where& w = byLower_[LCase(c)];
        if (w.inWeapon.empty()) w.inWeapon = c;
    }
}

AwardColumns AwardColumns::Read(Db& db) {
    return AwardColumns(TableColumns(db, kPlayerTable), TableColumns(db, kWeaponTable));
}

std::optional<AwardTermColumn> AwardColumns::Resolve(std::string_view term) const {
    const std::string t = LCase(Trim(term));
    // Trimming and lower-casing come first, so " [KHead] " is accepted; anything not wrapped in
    // brackets is invalid.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    const std::string inner = t.substr(1, t.size() - 2);

    enum class Prefer { Player, Weapon };
    // With Weapon preferred, WeaponUsed is used when it has the column, otherwise tbJeu, otherwise
    // WeaponUsed again. An entry always has at least one side set, so the last case is never
    // empty. Example: "[weaponused.frags]" with frags only in tbJeu reads tbJeu.frags.
    auto pick = [](const Where& w, Prefer prefer) {
        if (prefer == Prefer::Weapon && !w.inWeapon.empty()) return AwardTermColumn{kWeaponTable, w.inWeapon};
        if (!w.inPlayer.empty()) return AwardTermColumn{kPlayerTable, w.inPlayer};
        return AwardTermColumn{kWeaponTable, w.inWeapon};
    };
    // The bare name is tried before the prefixes, so "[khead]" resolves directly; a bare name
    // found in both tables reads tbJeu.
    if (auto it = byLower_.find(inner); it != byLower_.end()) return pick(it->second, Prefer::Player);
    const std::pair<std::string_view, Prefer> prefixes[] = {{"tbjeu.", Prefer::Player},
                                                            {"weaponused.", Prefer::Weapon}};
    for (const auto& [prefix, prefer] : prefixes) {
        if (!StartsWith(inner, prefix)) continue;
        // Only the text after the prefix is looked up, so "[tbjeu.]" finds nothing.
        if (auto it = byLower_.find(inner.substr(prefix.size())); it != byLower_.end()) return pick(it->second, prefer);
    }
    return std::nullopt;
}

void CheckAwardTerms(AwardDefinition& award, const AwardColumns& columns) {
    const std::vector<std::string> terms = SplitCriteriaTerms(award.Criteria);
    // Both vectors are reset to one slot per term, so index i lines up with the i-th term of
    // SplitCriteriaTerms even when the award is checked again.
    award.TermValid.assign(terms.size(), false);
    award.TermColumns.assign(terms.size(), AwardTermColumn{});
    bool any = false;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (auto col = columns.Resolve(terms[i])) {
            award.TermValid[i] = true;
            award.TermColumns[i] = std::move(*col);
            any = true;
        }
    }
    // Only an award with no valid term at all is removed; one with some invalid terms keeps its
    // title and is scored on the valid ones alone.
    if (!any) award.Title = kRemovedAwardTitle;
}

int LoadAwardDefinitions(const App& app, Db& db, std::vector<AwardDefinition>& awards) {
    const std::string path = AwardsFilePath(app);
    std::string content;
    if (!ReadFileBytes(path, content)) throw std::runtime_error("Cannot read " + path);
    std::vector<std::string> lines;
    for (std::string& line : ReadConfigLines(content))
        if (IsAwardLine(line)) lines.push_back(std::move(line));
    // Returning here, before the columns are read and before awards is cleared, leaves both the
    // vector and the database untouched for a file without award lines.
    if (lines.empty()) return 0;

    // The columns are read once and shared by every award of the file.
    const AwardColumns columns = AwardColumns::Read(db);
    awards.clear();
    awards.reserve(lines.size());
    for (const std::string& line : lines) {
        awards.push_back(ParseAwardLine(line));
        // Each award is checked right after parsing, so every entry of awards has TermValid and
        // TermColumns sized to its terms.
        CheckAwardTerms(awards.back(), columns);
    }
    return static_cast<int>(awards.size());
}

const std::vector<std::string>& DefaultAwardLines() {
    // The static local is built on the first call and returned by reference afterwards.
    static const std::vector<std::string> lines = {
        "King;5;Players with best skill per round;[SkillPerRound];1",
        "Top Player;5;Players with most skill points;[Skill];1",
        "Survivor;5;Player who kills more than dies;[Score];1",
        "Bomb expert;5;Top bomber; [bomb_plant] + [bomb_defuse];0",
        "Riflemen;5;Top player using bolt action rifles;[Kkar98k_mp] + [Kmosin_nagant_mp] + [Kenfield_mp];0",
        "Semi auto riflemen;5;Top player using semi automatic rifles;[Km1carbine_mp] + [Km1garand_mp] + "
        "[Kgewehr43_mp] + [Ksvt40_mp] + [Kg43_mp];0",
        "Heavy machine gunner;5;Top players using static machine guns;[Kdp28_mp] + [Kmg42_bipod_stand_mp] + "
        "[Kmg42_bipod_duck_mp] + [Kmg42_bipod_prone_mp] + [Kmg34_mp] + [Kmg_sg43_stand_mp] + [Km1919a6klart] + "
        "[Kmg50cal_tripod_stand_mp] + [K30cal_stand_mp];0",
        "Support machine gunner;5;Top players using support machine guns;[Kmp44_mp] + [Kbren_mp] + [Kbar_mp] + "
        "[Kmp44_semi_mp] + [Kbar_slow_mp];0",
        "Pineapple king;5;Top player using grenade;[Kfrag_grenade_american_mp] + [Kfrag_grenade_german_mp] + "
        "[Kfrag_grenade_british_mp] + [Kfrag_grenade_russian_mp] + [Kfraggrenade_mp] + [Kmk1britishfrag_mp] + "
        "[Krgd-33russianfrag_mp] + [Kstielhandgranate_mp] + [Ksatchelcharge_mp];0",
        "Gangster;5;Top players using pistols;[Kluger_mp] + [Kcolt_mp] + [Kwebley_mp] + [Ktt30_mp] + [Ktt33_mp];0",
        "Head shooter;5;Top players shooting direct in the head;[Khead];0",
        "Psycho;5;Top player beating someone to death;[KClub];0",
        "Noob;5;Top players using the noob stick;[Kshotgun_mp];0",
        "Knob;5;Top players killing themself;[Suicides];0",
        "Camper;5;Top players using sniper guns;[Kkar98k_sniper_mp] + [Kmosin_nagant_sniper_mp] + [Kspringfield_mp] "
        "+ [Kenfield_scope_mp];0",
        "Wafter;5;Top players using light machine guns;[Kppsh_mp] + [Kthompson_mp] + [Kgreasegun_mp] + [Kmp40_mp] + "
        "[Ksten_mp] + [Kpps42_mp] + [Kppsh_semi_mp] + [Kthompson_semi_mp];0",
        "Standard Bearer;5;Top players fiddling with flags; [ctf_assist] + [ctf_captured] + [ctf_defended] + "
        "[ctf_pickup] + [ctf_returned] + [ctf_stole] + [ctf_score];0",
        "Dominatrix;5;Player who likes to dominate; [dom_captured];0",
        "Wrecker;5;Player who likes to destroy buildings; [bas_attacked] + [bas_planted] + [bas_destroyed] + "
        "[bas_breached];0",
        "Builder;5;Player who likes to stop wreckers; [bas_defend] + [bas_defused];0",
        "DJ Award;5;Player who likes radios; [radio_capture] + [radio_destroy];0",
        "Rocketeer;5;Top rocket man/woman;[Kpanzerfaust_mp] + [Kbazooka_mp] + [Kpanzerschreck_mp];0",
        "Owner;5;Top player owning someone;[KClubBinoculars];0",
        "Driver;5;Top player running someone over;[KRoadKill];0",
        "Chef;5;Top player roasting people;[KRoasted];0",
        "Chicken;5;Player who hides like a coward while everyone else hunts for him;[bel_alive_tick];0",
    };
    return lines;
}

// Each built-in line is ended by CR LF, and the write's own success or failure is returned
// unchanged.
bool WriteDefaultAwards(const App& app) { return WriteFileAtomic(AwardsFilePath(app), JoinCrLf(DefaultAwardLines())); }

} // namespace hm
