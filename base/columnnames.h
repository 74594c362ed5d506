// The column-name constants: the names (and a few name stems and one value) through which queries name the
// columns of the statistics database. Start-up assigns them once with SetColumnNames, before any database is
// touched; they are also initialised here so that an App built by a test already holds them.
#pragma once
#include <string>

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

} // namespace hm
