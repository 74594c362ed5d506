// The player pages: one page per ranked, authorised player with a WeaponUsed and a MapPlayed row, holding the
// player's totals, kills and deaths by map, weapon, hit location and game type, objectives and, with ExtraTables
// ticked, the players this player killed most and those who killed this player most.
//
// The pages are written from a PlayerPageSource. The program's own source reads every player table once per batch
// of players (each player's rows found by key in a hash), so the run costs a few passes over the database, and
// holds the counts of one batch at a time, however many players it holds. The kill journal (AllKills) is read once
// per run, into the kills of each pair of players (pages/killpairs.h), and every page's victims and killers lines
// are kept from it.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hm {

class PageRun;
struct ColumnNames;
struct RankedPlayer;

// The candidate items of the five sections, in their source order, read once per run. A section is written
// when its source holds rows (the weapons: rows with kills, "none" included); the candidates leave out "none"
// weapons and items whose count columns are missing from the player table (with a warnings line).
struct PlayerPageItems {
    bool hasMaps = false, hasWeapons = false, hasLocations = false, hasTypes = false, hasObjectives = false;
    std::vector<std::string> maps, weapons, locations, types, objectives;
};

// One kept entry of a section: the candidate's index in its list and the player's two counts (objectives: one).
struct ItemTally {
    size_t item = 0;
    long long Kills = 0;
    long long Deaths = 0;
};

// One line of the victims or killers list. The kills between the two players (AllKills, keys compared as the
// database compares text) count once for every tbJeu row of the other player's key; rows sharing a colour name
// (without regard to case) and a ranked flag make one line, shown with the colour name and key of its first row
// (lowest player_id).
struct KillPartner {
    long long id = 0;   // player_id of the first row (the writer keeps each player's name cells by it)
    std::string colorname;
    std::string key;
    bool ranked = false;
    long long count = 0;
};

// The number of tbJeu columns read for the totals (all totals rows but the ratio).
inline constexpr size_t kPlayerTotalColumns = 23;

// What one player's page shows beyond the ranked row.
struct PlayerPageData {
    std::string lastPlayed;                                 // kkkkk as stored
    std::array<long long, kPlayerTotalColumns> totals{};    // in PlayerTotalColumns order
    std::vector<ItemTally> maps, weapons, locations, types, objectives;   // kept entries, in candidate order
    // At most 15 each: count falling, then the line's first row.
    std::vector<KillPartner> victims, killers;
};

// The tbJeu columns of the totals, in the order the page lists them (frags, death, round, ...).
std::vector<std::string> PlayerTotalColumns(const ColumnNames& c);

// Where the writer gets a player's data. Keys are matched as the database compares text (without regard to
// the case of A-Z); a player's rows are the first rows of each table with its key.
class PlayerPageSource {
public:
    virtual ~PlayerPageSource() = default;
    // Fills the data of a ranked player; false when the player has no WeaponUsed or no MapPlayed row.
    virtual bool Gather(const RankedPlayer& player, PlayerPageData& out) = 0;
};

using PlayerPageSourceFactory =
    std::function<std::unique_ptr<PlayerPageSource>(PageRun& run, const PlayerPageItems& items)>;

// The candidate items of a run.
PlayerPageItems ReadPlayerPageItems(PageRun& run);

// The program's source: every player table read once per batch of ranked players (16,384 of them: a site of up to
// that many is read once), each player's rows found by key, and the kill journal once. It expects the ranked
// players in their order.
std::unique_ptr<PlayerPageSource> MakeIndexedPlayerSource(PageRun& run, const PlayerPageItems& items);
// The players of a batch (0: the default again); tests make batches small.
void SetPlayerPageBatch(size_t players);

// Writes the player pages into temp. False (and nothing written) when no player is ranked; otherwise true, also
// when players were left out (not authorised: silently; no WeaponUsed or MapPlayed row: a warnings line
// "WeaponUsedRS.EOF " + key).
bool WritePlayerPages(PageRun& run);
bool WritePlayerPages(PageRun& run, const PlayerPageSourceFactory& source);

} // namespace hm
