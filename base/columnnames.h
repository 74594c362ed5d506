// The column-name constants: the names (and a few name stems and one value) through which queries name the
// columns of the statistics database. Start-up assigns them once with SetColumnNames, before any database is
// touched; they are also initialised here so that an App built by a test already holds them. Below them: the names
// of the per-item kill and death columns (the configuration lists read them too, so they live on this floor).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace hm {

struct ColumnNames {
    std::string CryptMap = "map";
    std::string CryptType = "type";
    std::string CryptKill = "frags";
    std::string CryptNone = "none";                 // a value, not a column name (statistics pages)
    std::string CryptGuid = "GUID";
    std::string CryptShot = "Shot";
    std::string CryptRound = "round";
    std::string CryptDeath = "death";
    std::string CryptRoadKill = "RoadKill";         // stem of KRoadKill, MRoadKill
    std::string CryptSkill = "Skill";
    std::string CryptWeapon = "weapon";
    std::string CryptClub = "Club";                 // stem of KClub, MClub
    std::string CryptLongest = "longest";
    std::string CryptFalls = "Falls";
    std::string CryptGrenade = "Grenade";
    std::string CryptDrowned = "Drowned";
    std::string CryptAttacker = "attacker";         // the player key
    std::string CryptLocation = "location";
    std::string CryptRoasted = "Roasted";           // stem of KRoasted, MRoasted
    std::string CryptPlayerId = "player_id";
    std::string CryptTeamKills = "TeamKills";
    std::string CryptSuicides = "Suicides";
    std::string CryptColorname = "colorname";
    std::string CryptFiveCombo = "fivecombo";
    std::string CryptExplosive = "Explosive";
    std::string CryptArtillery = "Artillery";
    std::string CryptLowercase = "lowercase";
    std::string CryptObjectives = "objectives";
    std::string CryptOtherWeapon = "OtherWeapon";
    std::string CryptHandbagged = "Handbagged";     // stem of KHandbagged, MHandbagged
    std::string CryptLastPlayed = "kkkkk";          // the date of the last update
    std::string CryptOtherSuicide = "OtherSuicide";
    std::string CryptSkillPerRound = "SkillPerRound";
    std::string CryptGrenadeSuicide = "GrenadeSuicide";
    std::string CryptClubBinoculars = "ClubBinoculars";  // stem of KClubBinoculars, MClubBinoculars
    std::string CryptArtillerySuicide = "ArtillerySuicide";
};

// The per-item count columns. An item (a map, weapon, game type or hit location, and the fixed stems above) has a
// pair of count columns: its kill column, "K" followed by the item name, counts kills with or on the item; its
// death column, "M" followed by the item name, counts deaths. An objective's column bears its name alone. The two
// prefixes stand here and nowhere else (store/columns.h adds the count tables and the kill-line layouts).
enum class CountKind { Kills, Deaths };

inline constexpr std::string_view kKillColumnPrefix = "K";
inline constexpr std::string_view kDeathColumnPrefix = "M";
static_assert(kKillColumnPrefix.size() == kDeathColumnPrefix.size());

inline std::string CountColumn(CountKind kind, std::string_view item) {
    std::string column(kind == CountKind::Kills ? kKillColumnPrefix : kDeathColumnPrefix);
    return column.append(item);
}
inline std::string KillColumn(std::string_view item) { return CountColumn(CountKind::Kills, item); }
inline std::string DeathColumn(std::string_view item) { return CountColumn(CountKind::Deaths, item); }

// Which count a name marks by its first letter (case counts), when it has the form of a kill or death column.
inline std::optional<CountKind> CountKindOf(std::string_view column) {
    if (column.starts_with(kKillColumnPrefix)) return CountKind::Kills;
    if (column.starts_with(kDeathColumnPrefix)) return CountKind::Deaths;
    return std::nullopt;
}
// The item a kill or death column counts: the name after its prefix.
inline std::string_view ColumnItem(std::string_view column) { return column.substr(kKillColumnPrefix.size()); }
// The other column of the pair.
inline CountKind OtherKind(CountKind kind) { return kind == CountKind::Kills ? CountKind::Deaths : CountKind::Kills; }

} // namespace hm
