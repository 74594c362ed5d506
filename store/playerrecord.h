// State that one parsing pass leaves behind for the rest of the job: the player list. Every pass rebuilds it; it
// stays filled until the next pass. The merges of players build lists of the same record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hm {

struct PlayerRecord {
    std::string Name;        // the player key (Killer or Victim of the entry that added the record)
    std::string ColorName;   // the name as read in the log, with colour codes
    std::string Guid;        // the player's GUID as text
    int32_t FiveCombo = 0;   // five-kill streaks finished in the pass
    int32_t Longest = 0;     // the longest streak finished in the pass
    int32_t Streak = 0;      // the kills of the streak now running
    bool Included = false;   // the player's counts are written to the database
    int32_t PlayerId = 0;    // player_id in tbJeu (filled by the merges; the parsing pass leaves it 0)
};

struct PassState {
    std::vector<PlayerRecord> ListePlayers;   // in the order the players first appear
    int32_t NbPlayers = 0;
};

} // namespace hm
