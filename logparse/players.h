// The player list of a parsing pass and its streaks: every player named by the kill table in the order of first
// appearance (ListePlayers), new killers and actors added to tbattacker, players who only died looked up in tbJeu,
// and the five-kill and longest streaks.
//
// Matching of player keys. Inside the pass keys compare exactly: "Bob" and "bob" are two records. The database
// compares its text columns without regard to the case of A-Z (NOCASE), so every row search by a key treats such
// keys as one: they share one tbattacker row and one set of player rows (tbJeu, WeaponUsed, MapPlayed), into
// which the counts of both records are added.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logparse/killtable.h"

namespace hm {

struct App;
class Db;
struct PassState;

// The record of each player key of the kill table, found by the key's text id.
class PlayerIndex {
public:
    // Forgets every key; ids below textCount can be set.
    void Reset(size_t textCount);
    void Set(TextId key, int32_t record);
    // The record of the key, or -1.
    int32_t Find(TextId key) const {
        return key < byText_.size() ? byText_[key] : -1;
    }

private:
    std::vector<int32_t> byText_;
};

// A GUID counts as zero when the number read from its start is 0: "0", "_", "" and a text beginning with a
// letter all do.
bool GuidIsZero(std::string_view guid);

// The form under which the database's text comparison (NOCASE) sees a key: A-Z in lower case, every other byte
// as it is. Two keys match in a row search exactly when their forms are equal.
std::string NoCaseKey(std::string_view key);

// "Creating player list": rebuilds ListePlayers/NbPlayers from the kill table and fills the index.
void CreatePlayerList(App& app, const KillTable& tableau, PassState& players, PlayerIndex& index);

// Where the counts of a pass over a grown log start: the entries below `entry` were counted by an earlier run,
// for every player but those marked in `whole` (by record of the player list), whom that run left out and whose
// entries all count now. A pass over a new log starts at entry 0.
struct CountStart {
    size_t entry = 0;
    std::vector<char> whole;
    // By record: the earlier run counted entries of the player (he has entries below `entry` and is not counted
    // whole), and he has entries from `entry` on.
    std::vector<char> countedBefore, namedAfter;

    // All the player's entries were counted by the earlier run: it gave him his rows, and this pass adds none
    // (where they are gone, a merge has taken them into another player's).
    bool AllCountedBefore(int32_t record) const {
        return !countedBefore.empty() && countedBefore[static_cast<size_t>(record)] &&
               !namedAfter[static_cast<size_t>(record)];
    }
};

// "Writing player list into database": a tbattacker row for every included player who has none (in a pass over a
// grown log, but for those all of whose entries were counted before); a player who only died is included when
// tbJeu has his row (his GUID then taken from it when it is not zero), else a warning.
void WritePlayerListIntoDatabase(App& app, Db& db, PassState& players, const CountStart& start = {});

// "Generating streak stats": walks the kills in order; a death ends the victim's streak (five-kill groups and the
// longest streak counted), every other kill extends the killer's. Streaks run on from the entries counted before
// `start`, but only the five-kill groups finished from there on count (for the players counted whole, all);
// the longest streak is a maximum, the same whether or not the earlier run already stored part of it.
void GenerateStreakStats(App& app, const KillTable& tableau, PassState& players, const PlayerIndex& index,
                         const CountStart& start = {});

} // namespace hm
