// The player list of a parsing pass and its streaks.
#include "logparse/players.h"

#include <algorithm>
#include <unordered_set>

#include "base/console.h"
#include "base/core.h"
#include "base/names.h"
#include "store/playerrecord.h"
#include "logparse/progress.h"
#include "store/db.h"

namespace hm {

void PlayerIndex::Reset(size_t textCount) { byText_.assign(textCount, -1); }

void PlayerIndex::Set(TextId key, int32_t record) {
    if (key >= byText_.size()) byText_.resize(static_cast<size_t>(key) + 1, -1);
    byText_[key] = record;
}

bool GuidIsZero(std::string_view guid) { return LeadingNumber(guid) == 0.0; }

std::string NoCaseKey(std::string_view key) {
    std::string k(key);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

namespace {

PlayerRecord NewRecord(const KillTable& t, TextId name, TextId color, TextId guid, bool included) {
    PlayerRecord r;
    r.Name = t.Text(name);
    r.ColorName = t.Text(color);
    r.Guid = t.Text(guid);
    r.Included = included;
    return r;
}

} // namespace

void CreatePlayerList(App& app, const KillTable& tableau, PassState& players, PlayerIndex& index) {
    std::vector<PlayerRecord>& list = players.ListePlayers;
    list.clear();
    players.NbPlayers = 0;
    index.Reset(tableau.texts.Size());
    WriteConsole(app, "Creating player list");
    StageProgress bar(app, static_cast<long>(tableau.Count()));

    // Ids of texts that are no player (kNoId when no entry holds them, so nothing equals them).
    const TextId underscore = tableau.Find("_");
    const TextId objective = tableau.Find("Objective Complete");
    auto wanted = [&](TextId id) { return id != kEmptyText && id != underscore && id != objective; };

    // A record's GUID is the text of an entry's GUID field: the id of that text is kept beside the record, and
    // whether a text counts as zero is worked out once per text.
    std::vector<TextId> guidOf;
    std::vector<int8_t> zeroText(tableau.texts.Size(), -1);
    auto isZero = [&](TextId id) {
        int8_t& z = zeroText[id];
        if (z < 0) z = GuidIsZero(tableau.Text(id)) ? 1 : 0;
        return z == 1;
    };
    auto takeGuidWhenZero = [&](int32_t record, TextId guid) {
        if (!isZero(guidOf[static_cast<size_t>(record)])) return;
        list[static_cast<size_t>(record)].Guid = tableau.Text(guid);
        guidOf[static_cast<size_t>(record)] = guid;
    };

    for (const KillEntry& e : tableau.entries) {
        bar.Step();
        const bool killerWanted = wanted(e.Killer);
        const bool victimWanted = wanted(e.Victim);
        if (!killerWanted && !victimWanted) continue;

        // The killer is looked at before the victim, as on one record both can be found.
        const int32_t killer = killerWanted ? index.Find(e.Killer) : -1;
        if (killer >= 0) {
            list[killer].Included = true;
            takeGuidWhenZero(killer, e.KillerGuid);
        }
        const int32_t victim = victimWanted ? index.Find(e.Victim) : -1;
        if (victim >= 0) takeGuidWhenZero(victim, e.VictimGuid);

        bool killerAdded = false;
        if (killerWanted && killer < 0) {
            index.Set(e.Killer, static_cast<int32_t>(list.size()));
            list.push_back(NewRecord(tableau, e.Killer, e.KillerColor, e.KillerGuid, true));
            guidOf.push_back(e.KillerGuid);
            killerAdded = true;
        }
        // A new player whose first entry is his own death gets the one record just added.
        if (victimWanted && victim < 0 && !(killerAdded && e.Victim == e.Killer)) {
            index.Set(e.Victim, static_cast<int32_t>(list.size()));
            list.push_back(NewRecord(tableau, e.Victim, e.VictimColor, e.VictimGuid, false));
            guidOf.push_back(e.VictimGuid);
        }
    }
    players.NbPlayers = static_cast<int32_t>(list.size());
    if (list.empty()) list.emplace_back();   // the list always holds one record
    WriteConsole(app, "Creating player list : OK");
}

void WritePlayerListIntoDatabase(App& app, Db& db, PassState& players, const CountStart& start) {
    const ColumnNames& c = app.Crypt;
    WriteConsole(app, "Writing player list into database");
    StageProgress bar(app, players.NbPlayers);

    // tbattacker has no index on its key: its keys are read once, in their NOCASE form.
    std::unordered_set<std::string> known;
    {
        Stmt all = db.Prepare("SELECT " + QuoteIdent(c.CryptAttacker) + " FROM tbattacker");
        while (all.Step()) known.insert(NoCaseKey(all.Text(0)));
    }
    Stmt addAttacker = db.Prepare("INSERT INTO tbattacker (" + QuoteIdent(c.CryptAttacker) + ", " +
                                  QuoteIdent(c.CryptLowercase) + ") VALUES (?1, ?2)");
    Stmt findPlayer = db.Prepare("SELECT " + QuoteIdent(c.CryptPlayerId) + ", " + QuoteIdent(c.CryptGuid) +
                                 " FROM tbJeu WHERE " + QuoteIdent(c.CryptAttacker) + " = ?1 ORDER BY " +
                                 QuoteIdent(c.CryptPlayerId) + " LIMIT 1");
    Stmt zeroGuid = db.Prepare("UPDATE tbJeu SET " + QuoteIdent(c.CryptGuid) + " = '0' WHERE " +
                               QuoteIdent(c.CryptPlayerId) + " = ?1");

    // Keys of the players who killed or acted in this pass: a victim whose key differs from one of them only in
    // case is the same player to the database, who gets his rows in this pass.
    std::unordered_set<std::string> actors;
    for (int32_t i = 0; i < players.NbPlayers; ++i)
        if (players.ListePlayers[static_cast<size_t>(i)].Included)
            actors.insert(NoCaseKey(players.ListePlayers[static_cast<size_t>(i)].Name));

    for (int32_t i = 0; i < players.NbPlayers; ++i) {
        PlayerRecord& p = players.ListePlayers[static_cast<size_t>(i)];
        if (p.Included) {
            if (!start.AllCountedBefore(i) && known.insert(NoCaseKey(p.Name)).second) {
                app.host.DoEvents();
                addAttacker.Reset();
                addAttacker.Bind(1, p.Name).Bind(2, LCase(p.Name)).Run();
            }
        } else {
            findPlayer.Reset();
            findPlayer.Bind(1, p.Name);
            if (!findPlayer.Step()) {
                if (actors.count(NoCaseKey(p.Name))) {
                    p.Included = true;   // he shares the rows that the adding stage gives his other key
                } else {
                    AppendWarning(app, "Victim that never killed or got objective (excluded) - " +
                                           UnescapePlayerName(p.ColorName) + ": GUID - " + p.Guid);
                }
            } else {
                if (findPlayer.IsNull(1)) {
                    zeroGuid.Reset();
                    zeroGuid.Bind(1, findPlayer.Int(0)).Run();
                } else {
                    std::string stored = findPlayer.Text(1);
                    if (!GuidIsZero(stored)) p.Guid = std::move(stored);
                }
                p.Included = true;
            }
        }
        bar.Step();
    }
    WriteConsole(app, "Writing player list into database : OK");
}

void GenerateStreakStats(App& app, const KillTable& tableau, PassState& players, const PlayerIndex& index,
                         const CountStart& start) {
    WriteConsole(app, "Generating streak stats");
    StageProgress bar(app, static_cast<long>(tableau.Count()));
    const TextId underscore = tableau.Find("_");
    std::vector<PlayerRecord>& list = players.ListePlayers;

    auto walk = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const KillEntry& e = tableau[i];
            bar.Step();
            if (e.IsAction() || e.Killer == kEmptyText || e.Killer == underscore) continue;
            const int32_t m = index.Find(e.Killer);
            const int32_t n = index.Find(e.Victim);
            if (m < 0) {
                AppendWarning(app, "If indexattacker >= NbPlayers 1" + std::string(tableau.Text(e.Killer)) + " " +
                                       std::string(tableau.Text(e.Victim)));
                continue;
            }
            if (n >= 0) {   // the victim's streak ends
                PlayerRecord& v = list[static_cast<size_t>(n)];
                if (v.Streak >= 5) v.FiveCombo += v.Streak / 5;
                if (v.Streak > v.Longest) v.Longest = v.Streak;
                v.Streak = 0;
            }
            if (m != n) ++list[static_cast<size_t>(m)].Streak;
        }
    };
    const size_t counted = std::min(start.entry, tableau.Count());
    walk(0, counted);
    // The groups finished in the counted part were stored by the run that counted it.
    if (counted > 0)
        for (int32_t p = 0; p < players.NbPlayers; ++p)
            if (!start.whole[static_cast<size_t>(p)]) list[static_cast<size_t>(p)].FiveCombo = 0;
    walk(counted, tableau.Count());
    WriteConsole(app, "Generating streak stats : OK");
}

} // namespace hm
