// The stages of a parsing pass after the server information: the player list and streaks, the counter matrix and
// the writing of the pass's counts.
#pragma once

namespace hm {

struct App;
class Db;
struct ParsePass;

// Runs them on the kill table the line reading built (pass.tableau, pass.IsCallOfDuty2), filling pass.players.
// Runs inside the pass's unit of work.
void RunPlayerStages(App& app, Db& connection, ParsePass& pass);

} // namespace hm
