// The GUID that every row of a name in the kill journal (AllKills, GameAction) carries, where it is known (table
// JournalGuids). A pass that stamps a name gives all the name's rows one GUID; they keep it until a merge gives
// the name another player's rows, or a pass writes rows of the name without stamping it. Knowing it, a pass need
// not read a name's earlier rows to stamp the name again: when the GUID is the same, none of them changes.
// Names are compared as the journal compares them (without regard to the case of A-Z); a name without a known
// GUID (a journal written before the table existed, a merged player) has its rows stamped whole.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "store/db.h"

namespace hm {

class JournalGuids {
public:
    // Creates the table when the database lacks it (no GUID is known then).
    explicit JournalGuids(Db& db);
    JournalGuids(const JournalGuids&) = delete;
    JournalGuids& operator=(const JournalGuids&) = delete;

    std::optional<std::string> Known(std::string_view name);
    void Set(std::string_view name, std::string_view guid);
    void Forget(std::string_view name);

private:
    Db& db_;
    Stmt known_, set_, forget_;
};

// A merge renamed the journal rows of `from` to `to`: the GUIDs of `to`'s rows are no longer known, unless the two
// names carried the same one. Nothing to do in a database without the table (no GUID is known there).
void NoteJournalRowsRenamed(Db& db, const std::string& from, const std::string& to);

} // namespace hm
