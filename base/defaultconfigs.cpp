// The built-in contents of the six list files under config/, written at start-up for each file that is missing.
#include "base/defaultconfigs.h"

#include "base/columnnames.h"
#include "base/configlists.h"
#include "base/core.h"

namespace hm {

namespace {

// Each entry is "name;weight", the weight after the semicolon.
const std::vector<std::string> kLocations = {
    "torso_upper;2", "head;1", "torso_lower;2", "leg_upper;2", "arm_lower;2", "arm_upper;2", "all_over;2",
    "leg_lower;2", "foot;3", "hand;3", "helmet;1", "neck;3",
};

// Plain game-type codes; IsBuiltInItemColumn also recognises each of them with a leading 'k' or
// 'm' as a player-table column.
const std::vector<std::string> kGameTypes = {
    "hq", "tdm", "ctf", "dom", "bas", "sd", "re", "bel", "ret", "dm",
};

// Objective names, matched exactly by IsBuiltInItemColumn as player-table columns.
const std::vector<std::string> kObjectives = {
    "bomb_plant", "bomb_defuse", "radio_capture", "radio_destroy", "bas_attacked", "bas_breached", "bas_defend",
    "bas_defused", "bas_destroyed", "bas_planted", "cnq_objective", "ctf_assist", "ctf_captured", "ctf_defended",
    "ctf_pickup", "ctf_returned", "ctf_stole", "ctf_score", "dom_captured", "bel_alive_tick", "re_pickup",
};

// "none" (kills without a weapon), then the groups, each under its ": " header line.
const std::vector<std::string> kWeapons = {
    "none;0",
    ": Riflemen (bolt action)",
    "kar98k_mp;3", "mosin_nagant_mp;3", "enfield_mp;3",
    ": Semi auto riflemen",
    "m1carbine_mp;3", "m1garand_mp;3", "gewehr43_mp;3", "svt40_mp;3", "g43_mp;3",
    ": Heavy machine gunners",
    "dp28_mp;4", "mg42_bipod_stand_mp;1", "mg42_bipod_duck_mp;1", "mg42_bipod_prone_mp;1", "mg34_mp;4",
    "mg_sg43_stand_mp;4", "m1919a6klart;4", "mg50cal_tripod_stand_mp;4", "30cal_stand_mp;1",
    ": Support machine guns",
    "mp44_mp;1", "bren_mp;1", "bar_mp;1", "mp44_semi_mp;4", "bar_slow_mp;4",
    ": Light machine gunners",
    "ppsh_mp;2", "thompson_mp;2", "greasegun_mp; 2", "mp40_mp;2", "sten_mp;2", "pps42_mp;2", "ppsh_semi_mp;4",
    "thompson_semi_mp;4",
    ": Grenadiers",
    "frag_grenade_american_mp;3", "frag_grenade_german_mp;3", "frag_grenade_british_mp;3",
    "frag_grenade_russian_mp;3", "fraggrenade_mp;3", "mk1britishfrag_mp;3", "rgd-33russianfrag_mp;3",
    "stielhandgranate_mp;3", "satchelcharge_mp;5",
    ": Rocket",
    "bazooka_mp;5", "panzerfaust_mp;5", "panzerschreck_mp;5",
    ": Snipers",
    "kar98k_sniper_mp;1", "mosin_nagant_sniper_mp;1", "springfield_mp;1", "enfield_scope_mp;1",
    ": Pistoleros",
    "luger_mp;4", "colt_mp;4", "webley_mp;4", "tt30_mp;4", "tt33_mp;4",
    ": Other",
    "shotgun_mp;0.1", "flamethrower_mp;5", "binoculars_mp;5", "flashgrenade_mp;5", "smokegrenade_mp;5",
    "binoculars_artillery_mp;3", "PTRS41_Antitank_Rifle_mp;1", "fg42_mp;1", "fg42_semi_mp;1", "mg30Cal_mp;1",
    "sten_silenced_mp;1",
    ": Tank",
    "mg34_tank_mp;1", "30cal_tank_mp;1", "50cal_tank_mp;1", "mg42_tank_mp;1", "sg43_tank_mp;1",
    ": Turret",
    "sg43_turret_mp;1", "sherman_turret_mp;1", "su152_turret_mp;1", "elefant_turret_mp;1", "flak88_turret_mp;1",
    "panzerIV_turret_mp;1", "mg42_turret_mp;1", "t34_turret_mp;1",
};

// The objective lines of the additional skill file, after the lines built from the column names.
const std::vector<std::string> kObjectiveSkill = {
    "radio_capture; 5", "radio_destroy; 15", "bomb_plant; 5", "bomb_defuse; 5", "bas_attacked; 1.1",
    "bas_breached; 4", "bas_defend; 1.2", "bas_defused; 15", "bas_destroyed; 7", "bas_planted; 4", "ctf_assist; 7",
    "ctf_captured; 7", "ctf_defended; 6", "ctf_pickup; 5", "ctf_returned; 7", "ctf_stole; 5", "ctf_score; 5",
    "cnq_objective; 7", "dom_captured; 3", "bel_alive_tick; 1.5",
};

// Joins the lines with CR LF and writes the whole file through WriteFileAtomic at its path under
// config/; the result is only whether that write succeeded.
bool WriteList(const App& app, const char* file, const std::vector<std::string>& lines) {
    return WriteFileAtomic(ConfigFilePath(app, file), JoinCrLf(lines));
}

} // namespace

// The first lines depend on the App's column names: the longest, suicide, team-kill and five-combo
// columns, a fixed "Sacrifice" line, then the kill and death columns of the club, handbagged and
// club-binoculars items through KillColumn and DeathColumn, with kills weighted up and deaths
// down.
std::vector<std::string> DefaultAdditionalSkillLines(const ColumnNames& c) {
    std::vector<std::string> lines = {
        c.CryptLongest + "; 5",
        c.CryptSuicides + "; -5",
        c.CryptTeamKills + "; -10",
        c.CryptFiveCombo + "; 5",
        "Sacrifice; 10",
        KillColumn(c.CryptClub) + "; 5",
        DeathColumn(c.CryptClub) + "; -5",
        KillColumn(c.CryptHandbagged) + "; 12",
        DeathColumn(c.CryptHandbagged) + "; -5",
        KillColumn(c.CryptClubBinoculars) + "; 12",
        DeathColumn(c.CryptClubBinoculars) + "; -5",
    };
    // The fixed objective weights follow the column-derived lines, so the file always starts with
    // the column-name lines.
    lines.insert(lines.end(), kObjectiveSkill.begin(), kObjectiveSkill.end());
    return lines;
}

// The name must already be trimmed and lower case, because every comparison is exact; "Bomb_plant"
// would not match.
bool IsBuiltInItemColumn(std::string_view lowerName) {
    for (const std::string& objective : kObjectives)
        if (lowerName == objective) return true;
    // A game-type column is a 'k' or 'm' prefix followed by a code, so a name needs at least two
    // characters. For example, "ktdm" passes here and "tdm" then matches; "xtdm" and "k" return
    // false.
    if (lowerName.size() < 2 || (lowerName[0] != 'k' && lowerName[0] != 'm')) return false;
    // Only the text after the prefix is compared, so "mdm" matches the code "dm" while "dm" alone
    // does not.
    for (const std::string& type : kGameTypes)
        if (lowerName.substr(1) == type) return true;
    return false;
}

// The maps list has no built-in entries, so an empty list is written.
bool WriteDefaultMaps(const App& app) { return WriteList(app, kMapsFile, {}); }
bool WriteDefaultLocations(const App& app) { return WriteList(app, kLocationsFile, kLocations); }
bool WriteDefaultWeapons(const App& app) { return WriteList(app, kWeaponsFile, kWeapons); }
bool WriteDefaultGameTypes(const App& app) { return WriteList(app, kGameTypesFile, kGameTypes); }
bool WriteDefaultObjectives(const App& app) { return WriteList(app, kObjectivesFile, kObjectives); }
// The App's own column names are used, so the skill file's first lines name the columns this App's
// player table has.
bool WriteDefaultAdditionalSkill(const App& app) {
    return WriteList(app, kAdditionalSkillFile, DefaultAdditionalSkillLines(app.Crypt));
}

} // namespace hm
