// The merge by GUID.
#include "store/mergeguid.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "store/db.h"
#include "store/merge.h"

namespace hm {

namespace {

constexpr size_t kNoGroup = static_cast<size_t>(-1);

// The pairing list: one record per row of tbJeu, ordered by GUID and then by the date of the last update, so the
// rows of one GUID stand together, oldest update first. A row without key or number pairs with nothing. Throws
// DbError when the table cannot be read that way (an old database). With progress, one step of the bar per row.
std::vector<PlayerRecord> ReadPairingList(App& app, Db& db, bool progress) {
    const ColumnNames& c = app.Crypt;
    if (progress) SetBarMax(app, static_cast<long>(db.RowCount("tbJeu")));
    Stmt s = db.Prepare("SELECT " + QuoteIdent(c.CryptAttacker) + ", " + QuoteIdent(c.CryptGuid) + ", " +
                        QuoteIdent(c.CryptPlayerId) + " FROM tbJeu ORDER BY " + QuoteIdent(c.CryptGuid) + ", " +
                        QuoteIdent(c.CryptLastPlayed) + ", " + QuoteIdent(c.CryptPlayerId) + ", " +
                        QuoteIdent(c.CryptRound) + ", " + QuoteIdent(c.CryptSkillPerRound) + ", " +
                        QuoteIdent(c.CryptSkill) + ", rowid");
    std::vector<PlayerRecord> list;
    while (s.Step()) {
        PlayerRecord& r = list.emplace_back();
        r.Name = UnescapePlayerName(s.Text(0));
        r.Guid = s.IsNull(0) || s.IsNull(2) ? std::string() : s.Text(1);
        r.PlayerId = static_cast<int32_t>(s.Int(2));
        if (progress) IncBar(app);
    }
    return list;
}

// The entries that take part, grouped by their exact GUID; each group in list order.
struct GuidGroups {
    std::vector<std::vector<size_t>> members;
    std::vector<size_t> group;   // per entry: its group, or kNoGroup
    std::vector<size_t> place;   // per entry: its position in its group

    explicit GuidGroups(const std::vector<PlayerRecord>& list) : group(list.size(), kNoGroup), place(list.size(), 0) {
        std::unordered_map<std::string, size_t> byGuid;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!GuidTakesPart(list[i].Guid)) continue;
            auto [it, added] = byGuid.try_emplace(list[i].Guid, members.size());
            if (added) members.emplace_back();
            group[i] = it->second;
            place[i] = members[it->second].size();
            members[it->second].push_back(i);
        }
    }
};

// Every pair of entries with one GUID: for each entry A in list order, each later entry B of its GUID. A merged
// entry's GUID becomes "0", so it pairs with nothing more. False when the pass ended early.
bool MergePairs(App& app, const GuidMergeDialog& dialog, Db& db, std::vector<PlayerRecord>& list,
                std::vector<int32_t>& mergedInto) {
    const GuidGroups groups(list);
    for (size_t a = 0; a < list.size(); ++a) {
        if (groups.group[a] != kNoGroup) {
            const std::vector<size_t>& members = groups.members[groups.group[a]];
            for (size_t k = groups.place[a] + 1; k < members.size() && GuidTakesPart(list[a].Guid); ++k) {
                const size_t b = members[k];
                if (!GuidTakesPart(list[b].Guid) || list[a].Guid != list[b].Guid) continue;
                const PairAnswer answer = dialog.ask ? dialog.ask(list[a], list[b]) : PairAnswer::Merge;
                if (answer == PairAnswer::Cancel) return false;
                if (answer != PairAnswer::Leave) {
                    PlayerRecord& oldEntry = answer == PairAnswer::MergeIntoFirst ? list[b] : list[a];
                    const PlayerRecord& newEntry = answer == PairAnswer::MergeIntoFirst ? list[a] : list[b];
                    WriteConsole(app, "Renaming and merging '" + oldEntry.Name + "' to '" + newEntry.Name +
                                          "' GUID " + oldEntry.Guid);
                    const MergeOutcome outcome = MergePlayers(app, oldEntry, newEntry, db);
                    if (outcome.result == MergeResult::Merged) mergedInto.push_back(newEntry.PlayerId);
                    else dialog.tell(outcome.notice);
                    oldEntry.Guid = "0";
                    if (outcome.result == MergeResult::Failed) return false;
                }
                if (b % 10 != 0) app.host.DoEvents();
            }
        }
        IncBar(app);
    }
    return true;
}

} // namespace

bool GuidTakesPart(const std::string& guid) { return !guid.empty() && LeadingNumber(guid) != 0; }

long long CountGuidMerges(App& app, Db& connection) {
    const GuidGroups groups(ReadPairingList(app, connection, false));
    long long merges = 0;
    for (const std::vector<size_t>& members : groups.members) merges += static_cast<long long>(members.size()) - 1;
    return merges;
}

std::vector<int32_t> MergeGuidPairs(App& app, Db& connection, const GuidMergeDialog& dialog) {
    WriteConsole(app, "Building List");
    std::vector<PlayerRecord> list;
    std::vector<int32_t> mergedInto;
    try {
        list = ReadPairingList(app, connection, true);
    } catch (const DbError&) {
        dialog.tell({"This seems to be an old format database please convert first", ""});
        return mergedInto;
    }
    WriteConsole(app, "Building List : OK");
    WriteConsole(app, "Merging");
    SetBarMax(app, static_cast<long>(list.size()) + 1);
    if (!MergePairs(app, dialog, connection, list, mergedInto)) return mergedInto;
    Zero_Bar(app);
    WriteConsole(app, "Merging : OK");
    return mergedInto;
}

} // namespace hm
