// The kill journal of a parsing pass (the extra tables AllKills and GameAction, while ExtraTables is ticked): a row
// for every kill and objective line, written while the lines are added to the kill table (from the kill table's
// texts, in multi-row inserts), and the GUID of every player the pass wrote stamped on his rows by the writing
// stage, where it differs.
//
// The stamps do work in proportion to the pass, not to the journal's history. The earlier rows of a name hold the
// GUID the database records for it (store/journalguids.h): they are rewritten (one indexed update of just the
// name's rows) only when the name's GUID changed or is not known. The pass's own rows are compared with their
// kill-table entries and rewritten one by one where they differ.
#pragma once
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logparse/killtable.h"
#include "store/db.h"
#include "store/journalguids.h"

namespace hm {

class ExtraTablesWriter {
public:
    static constexpr size_t kKillColumns = 11, kActionColumns = 6;
    // VictimGUID, KillerGUID, VictimTeam, KillerTeam, Victim, Killer, Weapon, Mod, Map, GameType, BodyLocation.
    using KillRow = std::array<TextId, kKillColumns>;
    // GuID, Team, Player, Objective, Map, GameType.
    using ActionRow = std::array<TextId, kActionColumns>;

    // Notes where the pass's rows begin (after every row of the tables). Tables without rows take the pass's rows
    // without their indexes, which Write then makes again from the rows. Adds the table of known GUIDs when the
    // database lacks it.
    explicit ExtraTablesWriter(Db& db);
    ExtraTablesWriter(const ExtraTablesWriter&) = delete;
    ExtraTablesWriter& operator=(const ExtraTablesWriter&) = delete;

    // The kill table whose entries the rows come from (their ids are its texts); set before the first row.
    void UseTable(const KillTable& table) { table_ = &table; }

    // One row of AllKills / GameAction, in the order the lines are read, each for the kill-table entry that is added
    // next (every entry from the first row's on has its row); written in batches as they fill.
    void AddKill(const KillRow& row);
    void AddAction(const ActionRow& row);
    // Writes the rows still batched, and the indexes put aside.
    void Write();

    // The GUID of a player the pass wrote: every row whose killer, victim or player is this name (compared as the
    // database compares text: ASCII letters without regard to case) carries it, the rows of earlier passes
    // included. A later stamp of the same name wins.
    void Stamp(std::string_view name, std::string_view guid);
    // Writes the stamps onto the rows whose GUID differs (byte for byte), and what is now known of the names'
    // GUIDs. Runs inside the pass's unit of work.
    void WriteStamps();

private:
    // A journal column that holds a name, with the GUID column its stamps write.
    enum NameColumn { kKiller, kVictim, kPlayer, kNameColumns };
    struct Batch {
        const char* table;
        const char* columns;
        size_t columnCount;
        std::vector<TextId> ids;   // the batched rows' ids, row after row
        Stmt full;                  // the INSERT of a whole batch
        long long firstRow = 0;     // the row id of the pass's first row (0: none written yet)
    };
    // What the pass's rows of one name hold in one GUID column.
    struct Held {
        TextId guid = TextPool::kNoId;   // the GUID of its first row (kNoId: the name has no row in the column)
        bool mixed = false;              // some row holds another
    };
    struct StampOf {
        bool stamped = false;
        std::string guid;
        TextId guidId = TextPool::kNoId;   // the GUID among the kill table's texts (kNoId: none of them)
    };

    std::string_view Utf8(TextId id);
    uint32_t NameSlot(std::string_view name);
    uint32_t NameSlot(TextId name);
    void StartRow();
    void Note(NameColumn column, TextId name, TextId guid);
    void Insert(Batch& batch, size_t rows, Stmt& st);
    void Flush(Batch& batch);
    long long LastEarlier(NameColumn column) const {
        return column == kPlayer ? lastEarlierAction_ : lastEarlierKill_;
    }
    // Whether the pass's rows of a name in a column hold another GUID than `guid` (kNoId: one no text of the pass
    // spells).
    bool PassDiffers(NameColumn column, uint32_t slot, TextId guid) const;
    // The stamp of a name on its rows in after < row id <= upTo whose GUID differs.
    void StampRange(NameColumn column, uint32_t slot, long long after, long long upTo);
    // The stamps on the pass's AllKills rows whose GUID differs, found from their kill-table entries.
    void StampPassKills();
    // What is known of the GUIDs of the names the pass wrote rows of without stamping them.
    void KeepKnownGuids();

    Db& db_;
    JournalGuids known_;
    const KillTable* table_ = nullptr;
    long long lastEarlierKill_ = 0, lastEarlierAction_ = 0;   // the highest row id before the pass (0: none)
    std::vector<std::string> laterIndexes_;   // the indexes put aside, as made (Write makes them again)
    size_t rows_ = 0;          // rows added
    size_t firstEntry_ = 0;    // the kill-table entry of the first row

    std::vector<std::string_view> utf8_;   // the text of each id in the file's form
    std::deque<std::string> converted_;     // the texts that are not ASCII, converted (they never move)
    Batch kills_, actions_;

    // Names folded as the database compares them, numbered; the number of each text id that names one.
    std::unordered_map<std::string, uint32_t> slotOfName_;
    std::vector<std::string> names_;        // by slot: a spelling of the name
    std::vector<uint32_t> slotOfText_;      // by text id (kNoSlot: not looked up yet)
    std::array<std::vector<Held>, kNameColumns> held_;   // by column, then slot
    std::vector<StampOf> stamps_;                        // by slot
    std::array<Stmt, kNameColumns> range_;               // per column: a stamp on a range of row ids
    std::array<Stmt, 2> row_;                            // a stamp on one AllKills row: KillerGUID, VictimGUID
};

} // namespace hm
