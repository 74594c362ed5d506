// The language texts of the pages.
#include "base/language.h"

#include <filesystem>
#include <system_error>

#include "base/core.h"
#include "base/ini.h"

namespace hm {

namespace {

// The table LoadLanguage and SaveLanguage walk in order, one entry per text. Defaults are stored
// encoded and decoded on reading, so "player statistics by^20" becomes "player statistics by "
// with its trailing blank kept.
const LanguageKey kKeys[kLanguageTextCount] = {
    {"Langserverstatitics", "server statistics", &LanguageTexts::Langserverstatitics},
    {"Langkillstatistics", "kill statistics", &LanguageTexts::Langkillstatistics},
    {"Langawards", "award", &LanguageTexts::Langawards},
    {"Langserveraddress", "server address", &LanguageTexts::Langserveraddress},
    {"Langserverport", "server port", &LanguageTexts::Langserverport},
    {"Langserveradmin", "server admin", &LanguageTexts::Langserveradmin},
    {"Langserverlocation", "server location", &LanguageTexts::Langserverlocation},
    {"Langhostname", "host name", &LanguageTexts::Langhostname},
    {"LangOpenSlots", "open slots", &LanguageTexts::LangOpenSlots},
    {"LangLastUpdated", "last updated", &LanguageTexts::LangLastUpdated},
    {"Langplayersindb", "players in database", &LanguageTexts::Langplayersindb},
    {"Langminkilltoberanked", "min kill to be ranked", &LanguageTexts::Langminkilltoberanked},
    {"Langplayersranked", "players ranked", &LanguageTexts::Langplayersranked},
    {"Langtotalkill", "total kill", &LanguageTexts::Langtotalkill},
    {"Langtotalkillbymap", "total kill by map", &LanguageTexts::Langtotalkillbymap},
    {"Langtotalkillbyweapon", "total kill by weapon", &LanguageTexts::Langtotalkillbyweapon},
    {"Langtotalkillbylocation", "total kill by location", &LanguageTexts::Langtotalkillbylocation},
    {"Langtotalkillbygametype", "total kill by game type", &LanguageTexts::Langtotalkillbygametype},
    {"LangObjectivescompleted", "objectives acomplished", &LanguageTexts::LangObjectivescompleted},
    {"LangKill", "kill", &LanguageTexts::LangKill},
    {"LangDeath", "death", &LanguageTexts::LangDeath},
    {"LangRatio", "ratio", &LanguageTexts::LangRatio},
    {"LangScore", "score", &LanguageTexts::LangScore},
    {"Lang5KillStreak", "5 kill streak", &LanguageTexts::Lang5KillStreak},
    {"LangLongestStreak", "longest streak", &LanguageTexts::LangLongestStreak},
    {"Langpoints", "points", &LanguageTexts::Langpoints},
    {"Langrank", "rank", &LanguageTexts::Langrank},
    {"Langplayer", "player", &LanguageTexts::Langplayer},
    {"Langplayerstatisticsby", "player statistics by^20", &LanguageTexts::Langplayerstatisticsby},
    {"Langobjectivesstatistics", "objectives statistics", &LanguageTexts::Langobjectivesstatistics},
    {"LangMap", "map", &LanguageTexts::LangMap},
    {"LangWeapon", "weapon", &LanguageTexts::LangWeapon},
    {"LangType", "game type", &LanguageTexts::LangType},
    {"LangObjectives", "objectives", &LanguageTexts::LangObjectives},
    {"LangLocation", "location", &LanguageTexts::LangLocation},
    {"LangStatOf", "stats of^20", &LanguageTexts::LangStatOf},
    {"LangServerStatus", "server status", &LanguageTexts::LangServerStatus},
    {"LangServerInfo", "server info", &LanguageTexts::LangServerInfo},
    {"LangServeremail", "admin email", &LanguageTexts::LangServeremail},
    {"LangServerversion", "server version", &LanguageTexts::LangServerversion},
    {"Langwebsite", "web site", &LanguageTexts::Langwebsite},
    {"LangRound", "rounds", &LanguageTexts::LangRound},
    {"LangFrequency", "skill/round", &LanguageTexts::LangFrequency},
    {"Lang_Skill", "skill", &LanguageTexts::Lang_Skill},
    {"LangFall", "Suicide falls", &LanguageTexts::LangFall},
    {"LangSuicides", "suicide", &LanguageTexts::LangSuicides},
    {"LangClub", "Bashed Enemy", &LanguageTexts::LangClub},
    {"LangTeamKill", "Team kills", &LanguageTexts::LangTeamKill},
    {"LangLastUpdate", "last update", &LanguageTexts::LangLastUpdate},
    {"LangPruning", "days before pruning", &LanguageTexts::LangPruning},
    {"LangPerRound", "per 100 round", &LanguageTexts::LangPerRound},
    {"LangOtherSuicides", "Other Suicide", &LanguageTexts::LangOtherSuicides},
    {"LangHandbagged", "Handbagged Enemy", &LanguageTexts::LangHandbagged},
    {"LangArtillery", "Artilleried Enemy", &LanguageTexts::LangArtillery},
    {"LangExplosive", "Exploded Enemy", &LanguageTexts::LangExplosive},
    {"LangRoasted", "Cooked Enemy", &LanguageTexts::LangRoasted},
    {"LangGrenade", "Grenaded Enemy", &LanguageTexts::LangGrenade},
    {"LangShot", "Shot Enemy", &LanguageTexts::LangShot},
    {"LangDrowned", "Suicide Drowned", &LanguageTexts::LangDrowned},
    {"Lang_Crushee", "Run Down Enemy", &LanguageTexts::Lang_Crushee},
    {"LangOtherWeapon", "Used Other Weapon on Enemy", &LanguageTexts::LangOtherWeapon},
    {"LangGrenadesSuicides", "Suicide Grenades", &LanguageTexts::LangGrenadesSuicides},
    {"LangArtillerySuicides", "Suicide Artillery", &LanguageTexts::LangArtillerySuicides},
    {"LangClubBinoculars", "Owned Enemy", &LanguageTexts::LangClubBinoculars},
    {"LangWeights", "skill modifiers", &LanguageTexts::LangWeights},
    {"LangItem", "Item", &LanguageTexts::LangItem},
    {"LangKillBias", "Kill Bias", &LanguageTexts::LangKillBias},
    {"LangDeathBias", "Death Bias", &LanguageTexts::LangDeathBias},
    {"LangSkillPerRound", "Skill per round", &LanguageTexts::LangSkillPerRound},
    {"LangminRoundstoberanked", "Min rounds to be ranked", &LanguageTexts::LangminRoundstoberanked},
    {"LangKiller", "killer (person who killed you)", &LanguageTexts::LangKiller},
    {"LangVictim", "victim (person you killed)", &LanguageTexts::LangVictim},
    {"LangStatGeneratedBy", "Stat generated by^20", &LanguageTexts::LangStatGeneratedBy},
    {"LangVisitWebSiteHere", " - Visit website here", &LanguageTexts::LangVisitWebSiteHere},
    {"LangSacrifice", "Sacrifice", &LanguageTexts::LangSacrifice},
    {"LangGame", "game", &LanguageTexts::LangGame},
    {"LangSupportWebSite", "https://hollowmere.example.org/", &LanguageTexts::LangSupportWebSite},
    {"LangSupportPeople", "the Hollowmere contributors", &LanguageTexts::LangSupportPeople},
    {"LangEmptyIndex", "<br><center><h1>There is insuficient game information for Hollowmere to produce the statistics.</h1></center>", &LanguageTexts::LangEmptyIndex},
};

// The Call of Duty 2 map names written with every save.
const char* const kMapCod2[][2] = {
    {"mp_breakout", "Villers-Bocage, France"},
    {"mp_brecourt", "Brecourt, France"},
    {"mp_burgundy", "Burgundy, France"},
    {"mp_carentan", "Carentan, France"},
    {"mp_dawnville", "St. Mere Eglise, France"},
    {"mp_decoy", "El Alamein, Egypt"},
    {"mp_downtown", "Moscow, Russia"},
    {"mp_farmhouse", "Beltot, France"},
    {"mp_leningrad", "Leningrad, Russia"},
    {"mp_matmata", "Matmata, Tunisia"},
    {"mp_railyard", "Stalingrad, Russia"},
    {"mp_toujane", "Toujane, Tunisia"},
    {"mp_trainstation", "Caen, France"},
};

// The one section that holds the texts, both when reading them and when writing them back.
constexpr const char* kGeneral = "General";

// A value as the profile functions give it (already trimmed and cut by the INI layer), made a text.
std::string FinishValue(const std::string& raw) {
    // Decoding comes last, so an encoded blank at either end survives the trim: "^20kill" gives "
    // kill". Decoding only shortens, so the result stays within 999 characters.
    return DecodeLanguageValue(Trim(Left(raw, kLanguageBuffer - 1)));
}

// Gives the same result as ReadLanguageValue, but from a file already parsed, so many keys cost
// one read of the file.
std::string Read(const IniFile& ini, const std::string& section, const std::string& key, const std::string& def) {
    // The default goes through the same cut, trim and decode as a value found in the file.
    return FinishValue(ini.Get(section, key, def, kLanguageBuffer));
}

// A default Cache has valid false, so the next GetLanguageText reads the chosen file again.
void DropCache(App& app) { app.lang.cache = LanguageTexts::Cache{}; }

} // namespace

const LanguageKey* LanguageKeys() { return kKeys; }

std::string EncodeLanguageValue(const std::string& text) {
    // "^" must be encoded first, or the "^" of each "^20" would be encoded again. Example: "a ^b"
    // gives "a ^5eb", then "a^20^5eb".
    return ReplaceAll(ReplaceAll(text, "^", "^5e"), " ", "^20");
}

std::string DecodeLanguageValue(const std::string& value) {
    // The reverse order is needed. The text "^20" is stored as "^5e20": decoding "^20" first
    // leaves it alone, then "^5e" gives back "^20". Decoding "^5e" first would turn it into a
    // blank.
    return ReplaceAll(ReplaceAll(value, "^20", " "), "^5e", "^");
}

std::string LanguageFilePath(const App& app, const std::string& name) {
    // Callers take the empty result as "no file": loads see only defaults and SaveLanguage writes
    // nothing.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
    const std::string folder = app.Folder("language");
    const std::string fileName = name + ".ini";
    // An existing file of any case is used as found. When there is none, the name keeps the
    // spelling given, and a save creates that spelling.
    auto found = FindFileNoCase(folder, fileName);
    return found.empty() ? JoinPath(folder, fileName) : found.string();
}

std::string ReadLanguageValue(const std::string& section, const std::string& key, const std::string& defaultValue,
                              const std::string& file) {
    // Each call opens and parses the file again through IniReadString.
    return FinishValue(IniReadString(file, section, key, defaultValue, kLanguageBuffer));
}

void WriteLanguageValue(const std::string& section, const std::string& key, const std::string& text,
                        const std::string& file) {
    // This write does not reach the App cache, since no App is passed in.
    IniWriteString(file, section, key, EncodeLanguageValue(text));
}

void LoadLanguage(App& app, const std::string& name) {
    // Dropped first, so GetLanguageText cannot go on serving texts of a file read earlier.
    DropCache(app);
    IniFile ini;
    const std::string file = LanguageFilePath(app, name);
    if (!file.empty()) ini.Load(file);  // a missing file reads as empty: every text takes its default
    // Each text is set through its member pointer. A key missing from "General" takes its table
    // default, decoded.
    for (const LanguageKey& k : kKeys) app.lang.*k.text = Read(ini, kGeneral, k.key, k.defaultValue);
    // Recorded even when the file was missing or the name was refused, in which case the texts are
    // all defaults.
    app.lang.loadedName = name;
}

void SaveLanguage(App& app, const std::string& name) {
    const std::string file = LanguageFilePath(app, name);
    // A refused name writes nothing and leaves the cache as it is.
    if (file.empty()) return;
    // The file is about to change, so texts cached from it would go stale.
    DropCache(app);
    // One read and one write of the file for the 92 keys; each key is set where it stands, as a key-by-key write
    // would set it.
    IniFile ini;
    std::error_code ec;
    // A file that does not exist starts empty, and Save creates it.
    if (!ini.Load(file) && std::filesystem::exists(file, ec)) return;  // never replace a file that did not read
    for (const LanguageKey& k : kKeys) ini.Set(kGeneral, k.key, EncodeLanguageValue(app.lang.*k.text));
    // The map names are encoded like the texts: "Caen, France" is stored as "Caen,^20France".
    for (const auto& m : kMapCod2) ini.Set("MapCod2", m[0], EncodeLanguageValue(m[1]));
    // The outcome of Save is not reported. The file is written as a user's file, 0644 at most.
    ini.Save(file);
}

std::string GetLanguageText(App& app, const std::string& section, const std::string& key) {
    LanguageTexts::Cache& c = app.lang.cache;
    // The language comes from the window's list, not from loadedName, so it can differ from the
    // texts LoadLanguage read.
    const std::string& language = app.frmMain.ListeLanguage.text;
    // The file is reread only when the cache was dropped or the list now names another language.
    if (!c.valid || c.language != language) {
        auto ini = std::make_shared<IniFile>();
        const std::string file = LanguageFilePath(app, language);
        // A missing file or refused name leaves an empty IniFile, so every lookup gives the key
        // itself, trimmed and decoded.
        if (!file.empty()) ini->Load(file);
        // Clearing the cache drops the texts looked up for the previous language along with the
        // old file.
        c = LanguageTexts::Cache{};
        c.valid = true;
        c.language = language;
        c.file = std::move(ini);
    }
    // Cached by exact spelling: "Weapon" and "weapon" take separate entries, though IniFile
    // matches either one to the same key.
    auto& keys = c.texts[section];
    auto it = keys.find(key);
    // A key is read from the file once only. Later calls for it return the stored text, until the
    // cache is dropped.
    if (it == keys.end()) it = keys.emplace(key, Read(*c.file, section, key, key)).first;
    return it->second;
}

bool CreateDefaultLanguage(App& app) {
    const std::filesystem::path folder = app.Folder("language");
    std::error_code ec;
    // A folder that is missing or cannot be read ends the loop with no match, so the default
    // language is still created.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // One regular file whose name matches "*.ini" is enough to leave the folder untouched.
        if (it->is_regular_file(fec) && WildcardMatch("*.ini", it->path().filename().string())) return false;
    }
    // The folder holds no ".ini" file here, so every text takes its built-in default.
    LoadLanguage(app, "English");
    SaveLanguage(app, "English");
    // True once the save was made, whether or not the file could be written.
    return true;
}

} // namespace hm
