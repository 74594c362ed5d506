// The player-list stages of a parsing pass, in their order.
#include "logparse/playerstages.h"

#include "base/core.h"
#include "logparse/counters.h"
#include "logparse/players.h"
#include "logparse/runcalc.h"
#include "logparse/writepass.h"
#include "store/db.h"

namespace hm {

namespace {

// Where the counts of the pass start: at entry 0, or in a pass over a grown log after the entries of the part
// counted before, except for the players the earlier pass left out. A record that does not say whom it left out
// stands for those who did not kill or act in that part and have no row now.
CountStart CountStartOf(App& app, Db& db, const ParsePass& pass, const PlayerIndex& index) {
    CountStart start;
    if (!pass.counted || pass.countedEntries == 0) return start;
    start.entry = pass.countedEntries;
    const std::vector<PlayerRecord>& list = pass.players.ListePlayers;
    const auto players = static_cast<size_t>(pass.players.NbPlayers);
    start.whole.assign(players, 0);
    // Who is named before the part's end (as killer: actor), and who from there on.
    std::vector<char> actor(players, 0), named(players, 0);
    start.namedAfter.assign(players, 0);
    for (size_t i = 0; i < pass.tableau.Count(); ++i) {
        const KillEntry& e = pass.tableau[i];
        std::vector<char>& side = i < start.entry ? named : start.namedAfter;
        if (const int32_t k = index.Find(e.Killer); k >= 0) {
            side[static_cast<size_t>(k)] = 1;
            if (i < start.entry) actor[static_cast<size_t>(k)] = 1;
        }
        if (const int32_t v = index.Find(e.Victim); v >= 0) side[static_cast<size_t>(v)] = 1;
    }
    if (const auto& leftOut = pass.counted->leftOut) {
        for (size_t p = 0; p < players; ++p) start.whole[p] = leftOut->count(list[p].Name) ? 1 : 0;
    } else {
        Stmt find = db.Prepare("SELECT 1 FROM tbJeu WHERE " + QuoteIdent(app.Crypt.CryptAttacker) + " = ?1 LIMIT 1");
        for (size_t p = 0; p < players; ++p) {
            if (actor[p]) continue;
            find.Reset();
            find.Bind(1, list[p].Name);
            start.whole[p] = find.Step() ? 0 : 1;
        }
    }
    start.countedBefore.assign(players, 0);
    for (size_t p = 0; p < players; ++p) start.countedBefore[p] = named[p] && !start.whole[p];
    return start;
}

} // namespace

void RunPlayerStages(App& app, Db& connection, ParsePass& pass) {
    PlayerIndex index;
    CreatePlayerList(app, pass.tableau, pass.players, index);
    const CountStart start = CountStartOf(app, connection, pass, index);
    WritePlayerListIntoDatabase(app, connection, pass.players, start);
    GenerateStreakStats(app, pass.tableau, pass.players, index, start);

    StatMatrix matrix;
    CompileMainStats(app, pass, pass.players, index, matrix, start);

    const NewPlayerRows added = AddPlayersToTbJeu(app, connection, pass.players, start);
    WriteStatsToDatabase(app, connection, pass.players, matrix, added, pass.extraTables);
    if (app.frmMain.AutoMergeByGuid.ticked()) MergeReturningPlayers(app, connection, pass.players, added, start);
}

} // namespace hm
