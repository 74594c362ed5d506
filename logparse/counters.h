// The counter matrix of a parsing pass ("Compiling main stats"): every entry of the kill table counted per player
// (kills, deaths, rounds, suicides and team kills by kind, kills and deaths by means of death, kills and deaths
// per map, weapon, hit location and game type, objectives achieved).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "logparse/players.h"

namespace hm {

struct App;
struct ConfigLists;
struct ParsePass;
struct PassState;

// The fixed rows of the matrix (rows 6 and 21 are never counted).
enum StatRow : int {
    kRowKills = 0,          // frags
    kRowDeaths = 1,         // death
    kRowSuicides = 2,       // Suicides
    kRowLastRound = 3,      // the last round counted for the player (-1 before any)
    kRowRounds = 4,         // round
    kRowTeamKills = 5,      // TeamKills
    kRowOtherSuicide = 7,   // OtherSuicide
    kRowKHandbagged = 8,
    kRowMHandbagged = 9,
    kRowArtillery = 10,
    kRowKRoadKill = 11,
    kRowMRoadKill = 12,
    kRowExplosive = 13,
    kRowFalls = 14,
    kRowKRoasted = 15,
    kRowMRoasted = 16,
    kRowGrenade = 17,
    kRowShot = 18,
    kRowMClub = 19,
    kRowKClub = 20,
    kRowDrowned = 22,
    kRowOtherWeapon = 23,   // never counted
    kRowGrenadeSuicide = 24,
    kRowArtillerySuicide = 25,
    kRowKClubBinoculars = 26,
    kRowMClubBinoculars = 27,
    kRowSacrifice = 28,
    kFixedRows = 29
};

// StatMatrix: one column per player of ListePlayers, the fixed rows, then a K and an M row per map, weapon,
// location and game type (in list order), one row per objective and a spare row for unlisted objectives.
// The fixed rows are held densely; item rows in blocks of kBlockRows rows, a block only where a player has a
// count in it, so a pass with many players and long lists stays small while a count is one look-up away.
class StatMatrix {
public:
    // A new matrix, every counter 0, laid out for the list sizes given.
    void Create(int players, int nbMap, int nbWeapon, int nbLocation, int nbType, int nbObjectives);

    int Players() const { return players_; }
    int Rows() const { return spareRow_ + 1; }
    // The K row of an item (its M row follows it).
    int MapRow(int i) const { return kFixedRows + 2 * i; }
    int WeaponRow(int j) const { return kFixedRows + 2 * (nbMap_ + j); }
    int LocationRow(int l) const { return kFixedRows + 2 * (nbMap_ + nbWeapon_ + l); }
    int TypeRow(int t) const { return kFixedRows + 2 * (nbMap_ + nbWeapon_ + nbLocation_ + t); }
    int ObjectiveRow(int o) const { return kFixedRows + 2 * (nbMap_ + nbWeapon_ + nbLocation_ + nbType_) + o; }
    int SpareRow() const { return spareRow_; }

    int32_t Get(int row, int player) const;
    void Add(int row, int player, int32_t n = 1);
    void Set(int row, int player, int32_t value);
    // The item rows (from kFixedRows on) in which the player has a count, in row order, with their counts.
    std::vector<std::pair<int32_t, int32_t>> Items(int player) const;
    // Every counter of the player back to 0, the last round counted (kRowLastRound) excepted.
    void ClearCounts(int player);
    // Whether a counter of the player other than the last round counted is not 0.
    bool HasCounts(int player) const;

private:
    static constexpr int kBlockRows = 16;
    using Block = std::array<int32_t, kBlockRows>;

    // The player's block holding an item row: its number in blocks_ plus 1, 0 when it has none.
    uint32_t& BlockOf(int row, int player) {
        const auto block = static_cast<size_t>((row - kFixedRows) / kBlockRows);
        return blockOf_[static_cast<size_t>(player) * itemBlocks_ + block];
    }
    uint32_t BlockOf(int row, int player) const { return const_cast<StatMatrix*>(this)->BlockOf(row, player); }

    int players_ = 0, nbMap_ = 0, nbWeapon_ = 0, nbLocation_ = 0, nbType_ = 0, spareRow_ = kFixedRows;
    size_t itemBlocks_ = 0;           // blocks of item rows per player
    std::vector<int32_t> fixed_;      // player * kFixedRows + row
    std::vector<uint32_t> blockOf_;   // player * itemBlocks_ + block
    std::deque<Block> blocks_;        // in the order they were first needed
};

// "Compiling main stats": creates the matrix from the current lists and counts every entry of pass.tableau for
// the players of the list. A "MOD_SUICIDE" suicide on a Call of Duty 2 server counts only as a death (its WasSuicide
// is cleared). In a pass over a grown log (`start`), the counts of the entries counted before are taken back for
// every player not counted whole, once they have set where his rounds stand; an entry of those that counts
// otherwise now (a later one made it a sacrifice: pass.tableau.originals hold it as it was counted; or the Call of
// Duty 2 rule of that run, pass.countedCallOfDuty2, differs) counts the difference.
void CompileMainStats(App& app, ParsePass& pass, const PassState& players, const PlayerIndex& index,
                      StatMatrix& matrix, const CountStart& start = {});

} // namespace hm
