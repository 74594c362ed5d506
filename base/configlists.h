// The configuration lists: maps, game types, objectives, weapons and hit locations with their skill weights, and
// the additional skill weights. Each list is read from its file under config/ by LoadConfigs and extended at run
// time by the log parser. Every list keeps a hash index of its names, so the per-line lookups of the parser never
// walk a list; the index always gives the first entry of a name, as a search from the start would.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace hm {

struct App;

// The list files, under AppPath + "/config/".
inline constexpr const char* kObjectivesFile = "objectives.cfg";
inline constexpr const char* kMapsFile = "maps.cfg";
inline constexpr const char* kWeaponsFile = "WeaponsAndWeights.cfg";
inline constexpr const char* kLocationsFile = "LocationsAndWeights.cfg";
inline constexpr const char* kGameTypesFile = "gametype.cfg";
inline constexpr const char* kAdditionalSkillFile = "AdditionalSkill.cfg";

// The most entries a list holds (its count is a 16-bit number).
inline constexpr int kMaxListEntries = 32767;
// Item names in list form are cut to this many characters.
inline constexpr size_t kListNameLength = 40;

struct NameWeight {
    std::string Name;
    double Weight = 0.0;
};

struct MapEntry {
    std::string Name;
    int32_t KillCount = 0;    // kills counted on the map by the current parsing pass
    int32_t ActionCount = 0;  // objective actions counted on the map by the current parsing pass
};

inline const std::string& EntryName(const std::string& e) { return e; }
inline const std::string& EntryName(const NameWeight& e) { return e.Name; }
inline const std::string& EntryName(const MapEntry& e) { return e.Name; }
inline std::string& EntryNameRef(std::string& e) { return e; }
inline std::string& EntryNameRef(NameWeight& e) { return e.Name; }
inline std::string& EntryNameRef(MapEntry& e) { return e.Name; }

// One list: an array indexed from 0 with a count beside it. Entries 0 to Count() - 1 are the list; the array may
// hold entries after them (a spare blank entry left by the load, or entries cut off by the column limit), which
// the lookups never see but a reader that walks the whole array (ArraySize) does.
template <class Entry>
class ItemList {
public:
    int Count() const { return count_; }
    size_t ArraySize() const { return items_.size(); }
    const Entry& operator[](size_t i) const { return items_[i]; }
    const std::vector<Entry>& Array() const { return items_; }

    // Entries 0 to Count() - 1.
    const Entry* begin() const { return items_.data(); }
    const Entry* end() const { return items_.data() + count_; }

    // An entry to change in place: counts and weights only. A name is changed through Rename.
    Entry& Edit(size_t i)
        requires(!std::is_same_v<Entry, std::string>)
    {
        return items_[i];
    }

    // Index of the first entry 0 to Count() - 1 whose name equals `name` exactly; -1 for none or an empty name.
    int Find(std::string_view name) const {
        if (name.empty()) return -1;
        auto it = index_.find(name);
        return it == index_.end() ? -1 : it->second;
    }
    bool Contains(std::string_view name) const { return Find(name) >= 0; }

    // Stores an entry at index Count() (over a spare entry there) and counts it. False when the list is full.
    bool Add(Entry e) {
        if (count_ >= kMaxListEntries) return false;
        if (items_.size() > static_cast<size_t>(count_)) items_[count_] = std::move(e);
        else items_.push_back(std::move(e));
        index_.try_emplace(EntryName(items_[count_]), count_);
        ++count_;
        return true;
    }
    // Gives entry i a new name.
    void Rename(size_t i, std::string name) {
        EntryNameRef(items_[i]) = std::move(name);
        if (i < static_cast<size_t>(count_)) Reindex();
    }
    // Sets the count (at most the array size): entries from `count` on leave the list but stay in the array.
    void SetCount(int count) {
        if (count < 0) count = 0;
        if (static_cast<size_t>(count) > items_.size()) count = static_cast<int>(items_.size());
        count_ = count;
        Reindex();
    }
    // Keeps, in their order, only the entries 0 to Count() - 1 for which keep() holds; the array ends with them.
    void KeepOnly(const std::function<bool(const Entry&)>& keep) {
        std::vector<Entry> kept;
        for (int i = 0; i < count_; ++i)
            if (keep(items_[i])) kept.push_back(std::move(items_[i]));
        items_ = std::move(kept);
        count_ = static_cast<int>(items_.size());
        Reindex();
    }
    // Empties the list; with a spare entry the array then holds one blank entry.
    void Reset(bool spare) {
        items_.clear();
        if (spare) items_.emplace_back();
        count_ = 0;
        index_.clear();
    }
    // Adds one blank entry at the end of the array when none lies after the counted ones (the load's spare).
    void GrowSpare() {
        if (items_.size() <= static_cast<size_t>(count_)) items_.emplace_back();
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void Reindex() {
        index_.clear();
        for (int i = 0; i < count_; ++i) index_.try_emplace(EntryName(items_[i]), i);
    }

    std::vector<Entry> items_;
    int count_ = 0;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;  // name -> first index below count_
};

struct ConfigLists {
    ItemList<std::string> ListeObjectives;
    ItemList<MapEntry> Listemap;
    ItemList<NameWeight> ListeWeapon;
    ItemList<NameWeight> Listelocation;
    ItemList<std::string> ListeType;
    ItemList<NameWeight> ListeAdditionalSkill;

    int NbObjectives() const { return ListeObjectives.Count(); }
    int NbMap() const { return Listemap.Count(); }
    int NbWeapon() const { return ListeWeapon.Count(); }
    int Nblocation() const { return Listelocation.Count(); }
    int NbType() const { return ListeType.Count(); }
    int NbAdditionalSkill() const { return ListeAdditionalSkill.Count(); }
};

// The path of a list file: AppPath + "/config/" + name.
std::string ConfigFilePath(const App& app, const std::string& name);

// Replaces all six lists with what their files hold now. A file that cannot be read throws std::runtime_error
// before any list is changed.
void LoadConfigs(App& app);

// Lines of a list file: a line ends at CR LF or at a lone CR, a lone LF stays inside its line; a file without any
// CR is read with LF as its line end (files written on Linux), so that it does not run into one line.
std::vector<std::string> ReadConfigLines(std::string_view content);

// Step 1 of the list form: "[" -> "{", "]" -> "}", "*" -> "#", ".", blank and ":" -> "_"; control bytes (NUL to
// 31 and 127), which no list file line or database column may hold, are dropped.
std::string SanitizeColumnName(std::string_view name);
// The list form of an item name: sanitized, CR and LF removed (maps, game types, objectives; not weapons and
// locations), cut to 40 characters, lower case.
std::string ListFormName(std::string_view name, bool removeLineBreaks = true);
// An additional-skill name: CR and LF removed, trimmed, lower case but for the capital prefix of a kill or death
// column.
std::string AdditionalSkillName(std::string_view field);

// The lookups expect a name already in list form; an empty name is never found.
bool IsWeapon(const ConfigLists& lists, std::string_view name);
bool IsLocation(const ConfigLists& lists, std::string_view name);
bool IsGameType(const ConfigLists& lists, std::string_view name);
bool IsObjective(const ConfigLists& lists, std::string_view name);
// Index of the map among the first `count` entries of Listemap, or -1.
int16_t GetMapIndex(const ConfigLists& lists, std::string_view name, int count);

} // namespace hm
