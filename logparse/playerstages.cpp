// The player-list stages of a parsing pass, in their order.
#include "logparse/playerstages.h"

#include "base/core.h"
#include "logparse/counters.h"
#include "logparse/players.h"
#include "logparse/runcalc.h"
#include "logparse/writepass.h"

namespace hm {

void RunPlayerStages(App& app, Db& connection, ParsePass& pass) {
    PlayerIndex index;
    CreatePlayerList(app, pass.tableau, pass.players, index);
    WritePlayerListIntoDatabase(app, connection, pass.players);
    GenerateStreakStats(app, pass.tableau, pass.players, index);

    StatMatrix matrix;
    CompileMainStats(app, pass, pass.players, index, matrix);

    const NewPlayerRows added = AddPlayersToTbJeu(app, connection, pass.players);
    WriteStatsToDatabase(app, connection, pass.players, matrix, added, pass.extraTables);
}

} // namespace hm
