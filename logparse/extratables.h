// The kill journal of a parsing pass (the extra tables AllKills and GameAction, while ExtraTables is ticked): the
// rows are gathered while the lines are read and written once at the end of the pass, when each player's final
// GUID is known, instead of being written one by one and stamped over afterwards.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/spillarray.h"
#include "logparse/killtable.h"

namespace hm {

class Db;

class ExtraTablesWriter {
public:
    // Notes whether the tables already hold rows (of earlier passes or jobs): only then can a stamp change one.
    // The rows of a long pass spill into a file in spillFolder (none: they stay in memory).
    explicit ExtraTablesWriter(Db& db, const std::string& spillFolder = {});
    ~ExtraTablesWriter();
    ExtraTablesWriter(const ExtraTablesWriter&) = delete;
    ExtraTablesWriter& operator=(const ExtraTablesWriter&) = delete;

    // One row of AllKills / GameAction, in the order the lines are read.
    void AddKill(std::string_view victimGuid, std::string_view killerGuid, std::string_view victimTeam,
                 std::string_view killerTeam, std::string_view victim, std::string_view killer,
                 std::string_view weapon, std::string_view mod, std::string_view map, std::string_view gameType,
                 std::string_view bodyLocation);
    void AddAction(std::string_view guid, std::string_view team, std::string_view player,
                   std::string_view objective, std::string_view map, std::string_view gameType);

    // The GUID of a player the pass wrote: every row whose killer, victim or player is this name (compared as the
    // database compares text: ASCII letters without regard to case) carries it, the rows of earlier passes
    // included. A later stamp of the same name wins.
    void Stamp(std::string_view name, std::string_view guid);

    // Writes the stamps onto the earlier rows (only rows whose GUID differs are touched), then the pass's rows
    // with their stamped GUIDs, in batches of multi-row inserts. Runs inside the pass's unit of work.
    void Write();

private:
    static constexpr size_t kKillColumns = 11, kActionColumns = 6;
    using KillRow = std::array<TextId, kKillColumns>;
    using ActionRow = std::array<TextId, kActionColumns>;

    void StampEarlierRows();
    template <size_t N>
    void InsertRows(const char* table, const char* columns, const SpillArray<std::array<TextId, N>>& rows,
                    const std::array<int, N>& nameOfGuid);

    Db& db_;
    bool earlierKills_ = false, earlierActions_ = false;
    TextPool texts_;
    SpillArray<KillRow> kills_;
    SpillArray<ActionRow> actions_;
    std::vector<std::pair<std::string, std::string>> stamps_;     // name, GUID, in stamp order
    std::unordered_map<std::string, size_t> stampOfName_;         // folded name -> last stamp
};

} // namespace hm
