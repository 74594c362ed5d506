// The language texts of the pages: 79 texts read from the section "General" of the chosen language file under
// language/, each with a built-in English default, and the display names of items looked up one at a time.
// Values are stored with "^" written as "^5e" and then every blank as "^20", so blanks at either end survive.
#pragma once
#include <cstddef>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hm {

struct App;
class IniFile;

struct LanguageTexts {
    std::string Langserverstatitics;
    std::string Langkillstatistics;
    std::string Langawards;
    std::string Langserveraddress;
    std::string Langserverport;
    std::string Langserveradmin;
    std::string Langserverlocation;
    std::string Langhostname;
    std::string LangOpenSlots;
    std::string LangLastUpdated;
    std::string Langplayersindb;
    std::string Langminkilltoberanked;
    std::string Langplayersranked;
    std::string Langtotalkill;
    std::string Langtotalkillbymap;
    std::string Langtotalkillbyweapon;
    std::string Langtotalkillbylocation;
    std::string Langtotalkillbygametype;
    std::string LangObjectivescompleted;
    std::string LangKill;
    std::string LangDeath;
    std::string LangRatio;
    std::string LangScore;
    std::string Lang5KillStreak;
    std::string LangLongestStreak;
    std::string Langpoints;
    std::string Langrank;
    std::string Langplayer;
    std::string Langplayerstatisticsby;
    std::string Langobjectivesstatistics;
    std::string LangMap;
    std::string LangWeapon;
    std::string LangType;
    std::string LangObjectives;
    std::string LangLocation;
    std::string LangStatOf;
    std::string LangServerStatus;
    std::string LangServerInfo;
    std::string LangServeremail;
    std::string LangServerversion;
    std::string Langwebsite;
    std::string LangRound;
    std::string LangFrequency;
    std::string Lang_Skill;
    std::string LangFall;
    std::string LangSuicides;
    std::string LangClub;
    std::string LangTeamKill;
    std::string LangLastUpdate;
    std::string LangPruning;
    std::string LangPerRound;
    std::string LangOtherSuicides;
    std::string LangHandbagged;
    std::string LangArtillery;
    std::string LangExplosive;
    std::string LangRoasted;
    std::string LangGrenade;
    std::string LangShot;
    std::string LangDrowned;
    std::string Lang_Crushee;
    std::string LangOtherWeapon;
    std::string LangGrenadesSuicides;
    std::string LangArtillerySuicides;
    std::string LangClubBinoculars;
    std::string LangWeights;
    std::string LangItem;
    std::string LangKillBias;
    std::string LangDeathBias;
    std::string LangSkillPerRound;
    std::string LangminRoundstoberanked;
    std::string LangKiller;
    std::string LangVictim;
    std::string LangStatGeneratedBy;
    std::string LangVisitWebSiteHere;
    std::string LangSacrifice;
    std::string LangGame;
    std::string LangSupportWebSite;
    std::string LangSupportPeople;
    std::string LangEmptyIndex;

    // The chosen language file as GetLanguageText last read it, with the texts already looked up. Dropped by
    // LoadLanguage (each job starts with one), by every write of a language file, and when the chosen language
    // changes.
    struct Cache {
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };
        template <class V>
        using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

        bool valid = false;
        std::string language;                     // the text of ListeLanguage the cache was built for
        std::shared_ptr<const IniFile> file;
        Map<Map<std::string>> texts;              // section -> key -> display text, as asked (exact spelling)
    };
    Cache cache;
    // The name the texts were last read for by LoadLanguage; shut-down saves them back under this name only.
    std::string loadedName;
};

// One of the 79 texts: its key, its built-in default (before trimming and decoding) and its variable.
struct LanguageKey {
    const char* key;
    const char* defaultValue;
    std::string LanguageTexts::*text;
};
inline constexpr size_t kLanguageTextCount = 79;
const LanguageKey* LanguageKeys();        // the 79 keys in the order they are read and written

// "^" -> "^5e", then blank -> "^20"; and back: "^20" -> blank, then "^5e" -> "^".
std::string EncodeLanguageValue(const std::string& text);
std::string DecodeLanguageValue(const std::string& value);

// The language file of a name: AppPath + "/language/" + name + ".ini", an existing file found without regard to
// case. Empty for a name that would leave the folder (holding "/" or a NUL).
std::string LanguageFilePath(const App& app, const std::string& name);

// The value of a key (the default when the file, section or key is missing): cut to 999 characters, trimmed,
// decoded.
std::string ReadLanguageValue(const std::string& section, const std::string& key, const std::string& defaultValue,
                              const std::string& file);
// Writes the text encoded. The outcome is not reported. (GetLanguageText sees such a write after the next
// LoadLanguage.)
void WriteLanguageValue(const std::string& section, const std::string& key, const std::string& text,
                        const std::string& file);

// Reads the 79 texts from the language file of that name (defaults for what is missing).
void LoadLanguage(App& app, const std::string& name);
// Writes the 79 texts into section "General" of the language file of that name, then the 13 "MapCod2" names.
void SaveLanguage(App& app, const std::string& name);
// The display text of an item in the language chosen in ListeLanguage; the key itself when the file lacks it.
std::string GetLanguageText(App& app, const std::string& section, const std::string& key);
// When the language folder holds no ".ini" file: loads "English" (all defaults) and saves it. True when it did.
bool CreateDefaultLanguage(App& app);

} // namespace hm
