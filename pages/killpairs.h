// The kills of every pair of players in the kill journal (AllKills), counted in one read of the table for the
// victims and killers lists of the player pages. A long journal is read on several threads, each over a range of
// its rows on a connection of its own; no read keeps the journal's pages in memory (they are not wanted again).
// The counts are held per pair of keys: what they take is bounded by the players and their partners, whatever the
// length of the journal.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/textutil.h"

namespace hm {

class Db;

// Kills per pair of key numbers (killer, victim).
class KillPairs {
public:
    KillPairs();
    ~KillPairs();
    KillPairs(KillPairs&&) noexcept;
    KillPairs& operator=(KillPairs&&) noexcept;

    // f(killer, victim, kills) for every pair counted, in no particular order.
    template <class F>
    void ForEach(F f) const {
        for (const Part& part : parts_)
            for (const Slot& s : part.slots)
                if (s.kills != 0) f(s.killer, s.victim, s.kills);
    }

private:
    friend class KillPairCounter;
    struct Slot {
        uint32_t killer = 0, victim = 0;
        uint32_t kills = 0;   // 0: a free place
    };
    // The pairs whose hash falls in one part, in an open-addressing table.
    struct Part {
        std::vector<Slot> slots;
        size_t used = 0;
        void Add(uint32_t killer, uint32_t victim);
        void Grow();
    };
    std::vector<Part> parts_;
};

// Counts the kills of AllKills between two keys that have numbers, when one of the two is wanted. keyOf: each key
// as the database stores it (UTF-8), folded as the database compares text (A-Z in lower case) -> its number;
// wanted: by key number. The read runs on several threads when the journal is long and the connection holds no
// unfinished unit of work (the other connections see only what is committed).
KillPairs CountKillPairs(Db& db, const TextMap<uint32_t>& keyOf, const std::vector<bool>& wanted);

} // namespace hm
