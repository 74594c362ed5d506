// The parsing pass: reads the rounds of one log file for one line layout into the kill table, extends the map,
// game-type and objective lists, rewrites their files, and drives the stages that turn the table into rows.
#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "logparse/extratables.h"
#include "logparse/killtable.h"
#include "store/columns.h"
#include "store/playerrecord.h"

namespace hm {

struct App;
class Db;
class RoundArray;
class Stmt;

// The part of a grown log that an earlier run counted. The pass reads the whole log again, since what it counts
// runs on across that part's end (streaks, rounds, sacrifices, players first left out), and counts only what the
// earlier run did not: the kill-table entries from the first one the part's bytes did not give (the round the part
// ends in is read again as far as the part, as that run read it: a line it cut is taken as it took it), except
// for the players that run's pass left out, whose entries all count.
struct CountedPart {
    long long bytes = 0;
    // The keys of the players the earlier pass of this layout left out; nullopt when its record does not say (those
    // without a row now who did not kill or act in the counted part are taken to be them).
    std::optional<std::set<std::string>> leftOut;
};

// What one pass holds while it runs; discarded when RunCalc returns.
struct ParsePass {
    LineLayout layout = LineLayout::Fields13;
    KillTable tableau;
    bool IsCallOfDuty2 = false;  // the file's last round names the game "Call of Duty 2"
    PassState players;           // the player list, in the order the players first appear
    ExtraTablesWriter* extraTables = nullptr;   // the pass's kill journal, while ExtraTables is ticked
    const CountedPart* counted = nullptr;       // a grown log's part counted before, if any
    size_t countedEntries = 0;                  // the entries of tableau that the counted part gave
    bool countedCallOfDuty2 = false;            // IsCallOfDuty2 of the run that counted that part
};

// Threads that read the lines of a pass's rounds of a log of more than a few MB: the machine's hardware threads,
// at most 8; or what SetParseThreads chose for every log (0: the default again). Whatever their number, the pass
// adds the rounds in the order of the log, with the same results.
unsigned ParseThreads();
void SetParseThreads(unsigned threads);

// Stage 4 of the pass: every round 0 .. roundCount - 1 read into pass.tableau, the lists extended and the maps'
// kill and action counts counted; the rows of the extra tables go to `extra` when it is given (its Write writes
// the last of them), those of the lines a counted part (pass.counted) gave excepted. pass.countedEntries: the
// entries that part gave. Warnings for unknown weapons and locations; one progress step per round, a yield every
// 15th round.
void ReadRoundsIntoKillTable(App& app, ParsePass& pass, const RoundArray& rounds, long roundCount,
                             ExtraTablesWriter* extra);

// Rewrites maps.cfg (without "other map"), objectives.cfg and gametype.cfg from the lists, CR LF after each line.
void RewriteListFiles(App& app);

// The parsing pass for one line layout over the rounds of one file, on the job's
// open connection. The pass's writes are one unit of work: a pass that fails leaves nothing of itself in the
// database (the error goes to the caller). Returns the player list the pass built (the players it left out are
// those not Included). `counted`: the part of a grown log counted before, whose counts the pass does not add again.
PassState RunCalc(App& app, LineLayout layout, Db& connection, const RoundArray& rounds, long roundCount,
                  const CountedPart* counted = nullptr);

} // namespace hm
