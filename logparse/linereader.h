// The reading of the kill and action lines of a round: the fields cut, the names, weapons, locations and
// objectives put into the forms the kill table holds, the weapon and location checked against their lists. It
// depends on nothing a pass changes while it runs (the weapon and location lists, the name length), so rounds can
// be read on several threads at once; what the pass does with each line (the kill table, the map, game-type and
// objective lists, the warnings, the kill journal) is done afterwards in the order of the log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logparse/killtable.h"
#include "store/columns.h"

namespace hm {

struct App;
struct ConfigLists;

// A text as the line reading made it: its number among the texts of one LineReader (LineReader::Text).
using ReadTextId = uint32_t;

// One line of a round as read.
struct ReadLine {
    enum class Kind : uint8_t { Kill, Action, Warning };
    Kind kind = Kind::Kill;
    // For a kill: killer and victim (name as read, key), weapon, location, means of death, killer's and victim's
    // GUID, victim's and killer's team. For an action: the player (name as read, key, key in lower case), GUID as
    // read and without line breaks, team, objective as read (cut to 40, lower case) and in list form.
    // For a warning: text[0] is the warnings line.
    ReadTextId text[11] = {};
};
enum KillText : int {
    kKillerColor, kKillerKey, kVictimColor, kVictimKey, kWeapon, kLocation, kMod, kKillerGuid, kVictimGuid,
    kVictimTeam, kKillerTeam
};
enum ActionText : int {
    kPlayerColor, kPlayerKey, kPlayerKeyLower, kGuidAsRead, kGuid, kTeam, kObjectiveRead, kObjectiveList
};

// A round as read: its first line (the map and game type are read from it by the pass) and its lines in order.
struct ReadRound {
    std::string firstLine;
    std::vector<ReadLine> lines;
};

// Reads rounds for one line layout; keeps each distinct text of the rounds it read once, under its number. One
// reader per thread.
class LineReader {
public:
    LineReader(const App& app, LineLayout layout);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    void Read(std::string_view round, ReadRound& out);

    size_t TextCount() const { return byId_.size(); }
    std::string_view Text(ReadTextId id) const { return *byId_[id]; }

private:
    struct NameForms {
        ReadTextId color;   // the name as read, cut to MaxNameLen
        ReadTextId key;     // its player key
    };
    struct ItemForm {
        ReadTextId text;
        bool valid;   // in its configuration list
    };
    struct ObjectiveForms {
        ReadTextId read;   // first 40 characters, lower case, CR and LF removed (as GameAction stores it)
        ReadTextId list;   // the same in list form
    };
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class V>
    using Cache = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

    ReadTextId Id(std::string_view s);
    std::string_view Cut(std::string_view s) const { return s.substr(0, maxNameLen_); }
    const NameForms& Name(std::string_view raw);
    const ItemForm& Weapon(std::string_view raw);
    const ItemForm& Location(std::string_view raw);
    const ObjectiveForms& Objective(std::string_view raw);
    void ReadKill(std::string_view line, std::vector<ReadLine>& out);
    void ReadAction(std::string_view line, std::vector<ReadLine>& out);

    const ConfigLists& lists_;
    int maxNameLenSetting_;
    size_t maxNameLen_;
    LineLayout layout_;
    Cache<ReadTextId> ids_;                  // every text handed out, by its content
    std::vector<const std::string*> byId_;   // the same by number (the keys of ids_, which never move)
    Cache<NameForms> names_;
    Cache<ItemForm> weapons_;
    Cache<ItemForm> locations_;
    Cache<ObjectiveForms> objectives_;
};

} // namespace hm
