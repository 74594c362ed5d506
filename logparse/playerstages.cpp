#include "app/core.h"
#include "logparse/counters.h"
#include "logparse/players.h"
#include "logparse/runcalc.h"
#include "logparse/writepass.h"

namespace hm {

// The player list and streaks, the counter matrix and the writing of the pass's counts, on the kill table that
// the line reading built (pass.tableau, pass.IsCallOfDuty2). The player list stays in app.pass for the job.
void RunPlayerStages(App& app, Db& connection, ParsePass& pass) {
    PlayerIndex index;
    CreatePlayerList(app, pass.tableau, app.pass, index);
    WritePlayerListIntoDatabase(app, connection, app.pass);
    GenerateStreakStats(app, pass.tableau, app.pass, index);

    StatMatrix matrix;
    CompileMainStats(app, pass, app.pass, index, matrix);

    AddPlayersToTbJeu(app, connection, app.pass);
    WriteStatsToDatabase(app, connection, app.pass, matrix);
}

} // namespace hm
