// The kill journal of a parsing pass: AllKills and GameAction rows written once, with the players' final GUIDs.
#include "logparse/extratables.h"

#include <algorithm>

#include "store/db.h"

namespace hm {

namespace {

// Text as the database's case-insensitive comparison sees it: ASCII letters folded, every other byte as it is.
std::string FoldAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

constexpr size_t kBatchRows = 64;   // rows per INSERT statement

std::string InsertSql(const char* table, const char* columns, size_t columnCount, size_t rows) {
    std::string one = "(?";
    for (size_t c = 1; c < columnCount; ++c) one += ",?";
    one += ")";
    std::string sql = std::string("INSERT INTO ") + table + " (" + columns + ") VALUES " + one;
    for (size_t r = 1; r < rows; ++r) sql += "," + one;
    return sql;
}

} // namespace

ExtraTablesWriter::ExtraTablesWriter(Db& db, const std::string& spillFolder) : db_(db) {
    if (!spillFolder.empty()) {
        kills_.SpillTo(spillFolder);
        actions_.SpillTo(spillFolder);
    }
    earlierKills_ = db.QueryInt("SELECT EXISTS (SELECT 1 FROM AllKills)") != 0;
    earlierActions_ = db.QueryInt("SELECT EXISTS (SELECT 1 FROM GameAction)") != 0;
}

ExtraTablesWriter::~ExtraTablesWriter() = default;

void ExtraTablesWriter::AddKill(std::string_view victimGuid, std::string_view killerGuid,
                                std::string_view victimTeam, std::string_view killerTeam, std::string_view victim,
                                std::string_view killer, std::string_view weapon, std::string_view mod,
                                std::string_view map, std::string_view gameType, std::string_view bodyLocation) {
    kills_.push_back({texts_.Intern(victimGuid), texts_.Intern(killerGuid), texts_.Intern(victimTeam),
                      texts_.Intern(killerTeam), texts_.Intern(victim), texts_.Intern(killer), texts_.Intern(weapon),
                      texts_.Intern(mod), texts_.Intern(map), texts_.Intern(gameType), texts_.Intern(bodyLocation)});
}

void ExtraTablesWriter::AddAction(std::string_view guid, std::string_view team, std::string_view player,
                                  std::string_view objective, std::string_view map, std::string_view gameType) {
    actions_.push_back({texts_.Intern(guid), texts_.Intern(team), texts_.Intern(player), texts_.Intern(objective),
                        texts_.Intern(map), texts_.Intern(gameType)});
}

void ExtraTablesWriter::Stamp(std::string_view name, std::string_view guid) {
    stampOfName_[FoldAscii(name)] = stamps_.size();
    stamps_.emplace_back(name, guid);
}

void ExtraTablesWriter::StampEarlierRows() {
    // In stamp order, so that a later stamp of a name wins as it does for the pass's own rows. The GUID is
    // compared byte for byte: a row that differs only in case still takes the new form.
    const char* sql[] = {
        "UPDATE AllKills SET KillerGUID = ?1 WHERE Killer = ?2 AND KillerGUID IS NOT ?1 COLLATE BINARY",
        "UPDATE AllKills SET VictimGUID = ?1 WHERE Victim = ?2 AND VictimGUID IS NOT ?1 COLLATE BINARY",
        "UPDATE GameAction SET GuID = ?1 WHERE Player = ?2 AND GuID IS NOT ?1 COLLATE BINARY"};
    const bool earlier[] = {earlierKills_, earlierKills_, earlierActions_};
    for (int i = 0; i < 3; ++i) {
        if (!earlier[i]) continue;
        Stmt st = db_.Prepare(sql[i]);
        for (const auto& [name, guid] : stamps_) {
            st.Reset();
            st.Bind(1, guid).Bind(2, name).Run();
        }
    }
}

// nameOfGuid[c] is the column whose name's stamp replaces column c, or -1.
template <size_t N>
void ExtraTablesWriter::InsertRows(const char* table, const char* columns,
                                   const SpillArray<std::array<TextId, N>>& rows,
                                   const std::array<int, N>& nameOfGuid) {
    if (rows.empty()) return;
    // The stamped GUID of each distinct text used as a name, worked out once.
    std::vector<const std::string*> stampOf(texts_.Size(), nullptr);
    std::vector<bool> looked(texts_.Size(), false);
    auto stamped = [&](TextId name) -> const std::string* {
        if (!looked[name]) {
            looked[name] = true;
            auto it = stampOfName_.find(FoldAscii(texts_[name]));
            if (it != stampOfName_.end()) stampOf[name] = &stamps_[it->second].second;
        }
        return stampOf[name];
    };

    Stmt batch = db_.Prepare(InsertSql(table, columns, N, std::min(kBatchRows, rows.size())));
    size_t inBatch = std::min(kBatchRows, rows.size());
    for (size_t start = 0; start < rows.size(); start += inBatch) {
        const size_t count = std::min(kBatchRows, rows.size() - start);
        if (count != inBatch) {   // the last, shorter batch
            batch = db_.Prepare(InsertSql(table, columns, N, count));
            inBatch = count;
        }
        batch.Reset();
        int p = 1;
        for (size_t r = start; r < start + count; ++r) {
            const auto& row = rows[r];
            for (size_t c = 0; c < N; ++c, ++p) {
                const std::string* guid = nameOfGuid[c] >= 0 ? stamped(row[static_cast<size_t>(nameOfGuid[c])]) : nullptr;
                if (guid) batch.Bind(p, *guid);
                else batch.Bind(p, texts_[row[c]]);
            }
        }
        batch.Run();
    }
}

void ExtraTablesWriter::Write() {
    if (!stamps_.empty()) StampEarlierRows();
    // VictimGUID follows Victim (column 4), KillerGUID follows Killer (5); GuID follows Player (2).
    InsertRows<kKillColumns>("AllKills",
                             "VictimGUID, KillerGUID, VictimTeam, KillerTeam, Victim, Killer, Weapon, Mod, Map, "
                             "GameType, BodyLocation",
                             kills_, {4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    InsertRows<kActionColumns>("GameAction", "GuID, Team, Player, Objective, Map, GameType", actions_,
                               {2, -1, -1, -1, -1, -1});
    kills_.clear();
    actions_.clear();
}

} // namespace hm
