// Every log, and every part of a log that grew, is counted once.
//
// A log that grows (the game server writes on) counted by one unattended run after another, through the real
// program: whatever the points at which the runs read it (between rounds, inside a round, inside a line, inside
// an "InitGame:"), the statistics end as one run on the final log leaves them: every column of the player tables,
// the lookup tables, ServerInfo and the kill journal (ExtraTables). A small log shows a streak, a player first
// left out, a sacrifice and the Call of Duty 2 rule crossing the point; a real server log is read at a few chosen
// points. Two program folders sharing one database, started together again and again, count a log once, and a
// page step that the other folder's removal of columns cuts short is made again; a run that meets only logs
// counted before leaves the statistics and the pages as they were. A log that grows while the job runs is not
// deleted, and the next run counts what was added; the archive holds each byte of a log once.
// A shorter copy of a counted log, also one that lags behind in a second program folder, counts nothing; one
// changed after it was counted is kept uncounted with status 1; a new log that begins with the same lines counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "app/compile.h"
#include "app/logacquire.h"
#include "base/logmove.h"
#include "base/textutil.h"
#include "bench/loggen.h"
#include "store/countedlogs.h"
#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/beforestatement.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// ---- lines of both layouts ----

std::string Init(const std::string& time, const std::string& map, const std::string& game,
                 const std::string& end = "\n") {
    return "  " + time + " InitGame: \\g_gametype\\tdm\\gamename\\" + game + "\\mapname\\" + map +
           "\\protocol\\118\\sv_hostname\\Growth server" + end;
}

struct Side {
    std::string guid, team, name;
};

// A 13-field kill line.
std::string Kill(const std::string& time, const Side& victim, const Side& killer, const std::string& weapon,
                 const std::string& mod, const std::string& location, const std::string& end = "\n") {
    return "  " + time + " K;" + victim.guid + ";1;" + victim.team + ";" + victim.name + ";" + killer.guid + ";0;" +
           killer.team + ";" + killer.name + ";" + weapon + ";100;" + mod + ";" + location + end;
}
// An 11-field kill line (the killer's GUID in field 4).
std::string Kill11(const std::string& time, const Side& victim, const Side& killer, const std::string& mod) {
    return "  " + time + " K;" + victim.guid + ";" + victim.team + ";" + victim.name + ";" + killer.guid + ";" +
           killer.team + ";" + killer.name + ";kar98k_mp;100;" + mod + ";head\n";
}
std::string Action(const std::string& time, const Side& who, const std::string& objective,
                   const std::string& end = "\n") {
    return "  " + time + " A;" + who.guid + ";0;" + who.team + ";" + who.name + ";" + objective + end;
}
std::string Action11(const std::string& time, const Side& who, const std::string& objective) {
    return "  " + time + " A;" + who.guid + ";" + who.team + ";" + who.name + ";" + objective + "\n";
}

// Three rounds: two of Call of Duty 2 in the 13-field layout (the second with CR LF line ends), then one of Call of
// Duty in the 11-field layout, so that the last round, which sets the Call of Duty 2 rule, is not a Call of Duty 2
// one. Alice's streak runs from the first round into the second; Carl only dies in the first round and kills in
// the second; Frank and Lee only die; Dave's own grenade death becomes a sacrifice through his two grenade kills
// after it; Ivan dies by his own hand ("MOD_SUICIDE"), counted under the rule of the log's last round.
std::string GrowthLog() {
    const Side alice{"1111", "axis", "Alice"}, bob{"2222", "allies", "Bob"}, carl{"3333", "allies", "Carl"},
        dave{"4444", "allies", "Dave"}, eve{"5555", "axis", "Eve"}, gus{"6666", "axis", "Gus"},
        frank{"7777", "axis", "Frank"}, hank{"8888", "axis", "Hank"}, ivan{"9999", "allies", "Ivan"},
        world{"-1", "world", ""}, jon{"1212", "axis", "Jon"}, kim{"1313", "allies", "Kim"},
        lee{"1414", "allies", "Lee"};
    std::string log = "  0:00 ------------------------------------------------------------\n" +
                      Init("0:00", "mp_toujane", "Call of Duty 2") + "  0:01 J;1111;0;Alice\n  0:01 J;2222;1;Bob\n";
    for (int i = 0; i < 3; ++i)
        log += Kill("0:0" + std::to_string(2 + i), bob, alice, "kar98k_mp", "MOD_HEAD_SHOT", "head");
    log += Kill("0:10", carl, alice, "kar98k_mp", "MOD_RIFLE_BULLET", "torso_upper");
    log += Kill("0:11", dave, dave, "frag_grenade_american_mp", "MOD_SUICIDE", "none");
    log += Kill("0:11", eve, dave, "frag_grenade_american_mp", "MOD_GRENADE_SPLASH", "torso_lower");
    log += Kill("0:11", gus, dave, "frag_grenade_american_mp", "MOD_GRENADE_SPLASH", "left_leg_upper");
    for (int i = 0; i < 3; ++i)
        log += Kill("0:2" + std::to_string(i), bob, alice, "kar98k_mp", "MOD_RIFLE_BULLET", "right_arm_lower");
    log += Action("0:30", alice, "bomb_plant");
    log += Kill("0:31", frank, bob, "mp44_mp", "MOD_RIFLE_BULLET", "head");
    log += Kill("0:32", bob, world, "none", "MOD_FALLING", "none");
    log += "  0:40 ShutdownGame:\n  0:40 ------------------------------------------------------------\n";

    const std::string crlf = "\r\n";
    log += Init("0:41", "mp_carentan", "Call of Duty 2", crlf);
    for (int i = 0; i < 5; ++i)
        log += Kill("0:4" + std::to_string(2 + i), bob, alice, "kar98k_mp", "MOD_HEAD_SHOT", "head", crlf);
    log += Kill("0:50", bob, carl, "thompson_mp", "MOD_RIFLE_BULLET", "torso_upper", crlf);
    log += Kill("0:51", alice, bob, "thompson_mp", "MOD_RIFLE_BULLET", "head", crlf);
    log += Kill("0:52", dave, eve, "mp44_mp", "MOD_RIFLE_BULLET", "torso_upper", crlf);
    log += Kill("0:53", eve, hank, "mp44_mp", "MOD_RIFLE_BULLET", "neck", crlf);
    log += Kill("0:54", ivan, ivan, "frag_grenade_american_mp", "MOD_SUICIDE", "none", crlf);
    log += Kill("0:55", bob, alice, "kar98k_mp", "MOD_MELEE", "torso_lower", crlf);
    log += Kill("0:56", frank, alice, "kar98k_mp", "MOD_RIFLE_BULLET", "head", crlf);
    log += Action("0:57", carl, "bomb_defuse", crlf);
    log += "  0:58 ShutdownGame:" + crlf;

    log += Init("1:00", "mp_harbor", "Call of Duty");
    for (int i = 0; i < 6; ++i) log += Kill11("1:0" + std::to_string(1 + i), kim, jon, "MOD_RIFLE_BULLET");
    log += Kill11("1:10", jon, kim, "MOD_HEAD_SHOT");
    log += Kill11("1:11", lee, jon, "MOD_RIFLE_BULLET");
    log += Kill11("1:12", ivan, ivan, "MOD_SUICIDE");
    log += Action11("1:13", jon, "bomb_plant");
    log += Kill11("1:14", kim, jon, "MOD_RIFLE_BULLET");
    log += "  1:20 ShutdownGame:\n";
    return log;
}

// The points at which a run reads the log: each line's start, the middle of each kill and objective line and its
// last field (the hit location, the objective's name), between the CR and the LF of a line, and inside each
// "InitGame:" and each "InitGame:" line (before and after the game's name, inside its last setting).
std::vector<size_t> ReadPoints(const std::string& log) {
    std::vector<size_t> points;
    size_t start = 0;
    while (start < log.size()) {
        const size_t lf = log.find('\n', start);
        const size_t end = lf == std::string::npos ? log.size() : lf;
        const std::string_view line = std::string_view(log).substr(start, end - start);
        points.push_back(start);
        if (line.find(" K;") != std::string_view::npos || line.find(" A;") != std::string_view::npos) {
            points.push_back(start + (end - start) / 2);
            points.push_back(start + line.rfind(';') + 4);
        }
        if (line.find("InitGame:") != std::string_view::npos) {
            const size_t init = start + line.find("InitGame:");
            for (size_t at : {init + 4, init + 30, start + line.find("\\mapname"), end - 4}) points.push_back(at);
        }
        if (end > 0 && log[end - 1] == '\r') points.push_back(end);
        start = end + 1;
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    while (!points.empty() && points.back() >= log.size()) points.pop_back();
    return points;
}

// ---- what the statistics hold ----

// Every table but the record of the counted logs and the change stamp, each row as text, the rows sorted; left out
// are the columns that hold the time of a run and the numbers the database gives rows in the order they were added
// (player_id, UniqueID): one run adds in another order what two runs add.
using Tables = std::map<std::string, std::vector<std::string>>;
Tables Statistics(const std::string& path) {
    RawDb db(path);
    EXPECT_TRUE(db.ok()) << db.error();
    Tables tables;
    const auto names = db.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    if (!names) return tables;
    for (const auto& n : *names) {
        if (n[0] == "CountedLogs" || n[0] == "ChangeStamp") continue;
        const std::string quoted = "\"" + n[0] + "\"";
        // The columns by name: a run adds the item columns in the order it meets the items.
        std::vector<std::string> names;
        const auto columns = db.Query("PRAGMA table_info(" + quoted + ")");
        if (!columns) continue;
        for (const auto& c : *columns)
            if (c[2] != "DATETIME" && !IEquals(c[1], "player_id") && !IEquals(c[1], "UniqueID")) names.push_back(c[1]);
        std::sort(names.begin(), names.end());
        std::string select;
        for (const std::string& c : names) select += (select.empty() ? "\"" : ", \"") + c + "\"";
        std::vector<std::string>& rows = tables[n[0]];
        rows.push_back("# " + select);
        const auto data = db.Query("SELECT " + select + " FROM " + quoted);
        if (!data) continue;
        for (const auto& row : *data) {
            std::string line;
            for (const auto& v : row) line += v + "|";
            rows.push_back(line);
        }
        std::sort(rows.begin() + 1, rows.end());
    }
    return tables;
}

// A program folder whose runs fill the kill journal too; made once, then copied for each case.
class CountedOnceRuns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        home_.settings[{"OutputOptions", "ExtraTables"}] = "1";
        home_.Write();
        RestoreFolder(home_.dir.path(), template_.path());
        // Runs without the page step, many times quicker: the counts are the same, but for the lookup tables'
        // totals, which the page step writes.
        home_.settings[{"OutputOptions", "NoHTML"}] = "1";
        home_.Write();
        RestoreFolder(home_.dir.path(), quickTemplate_.path());
    }

    RobustHome& Fresh() {
        RestoreFolder(quick_ ? quickTemplate_.path() : template_.path(), home_.dir.path());
        if (!options_.empty()) {
            home_.settings[{"OutputOptions", "NoHTML"}] = quick_ ? "1" : "0";
            for (const auto& [key, value] : options_) home_.settings[key] = value;
            home_.Write();
        }
        return home_;
    }
    // One run of the program on the log as it stands now; false when it failed.
    bool RunOn(RobustHome& h, const std::string& content) {
        WriteFile(h.Log("games_mp.log"), content);
        const RunEnd end = RunUnattended(h.Path());
        const bool ok = end.exited && end.status == 0;
        EXPECT_TRUE(ok) << end.Describe() << "\n" << h.Console() << h.Warnings();
        return ok;
    }
    // The statistics of one run on the whole log.
    Tables OneRun(const std::string& log) {
        RobustHome& h = Fresh();
        RunOn(h, log);
        return Statistics(h.Database());
    }
    // Runs on the log as far as each point, in turn, and at last on all of it.
    Tables RunsAt(const std::string& log, const std::vector<size_t>& points) {
        RobustHome& h = Fresh();
        for (size_t point : points)
            if (!RunOn(h, log.substr(0, point))) return {};
        if (!RunOn(h, log)) return {};
        return Statistics(h.Database());
    }

    RobustHome home_;
    TempDir template_, quickTemplate_;
    bool quick_ = false;   // the runs make no pages
    std::map<std::pair<std::string, std::string>, std::string> options_;   // settings of every run besides
};

TEST_F(CountedOnceRuns, ReadAtAnyPointItCountsAsOneRunOnTheWholeLog) {
    const std::string log = GrowthLog();
    quick_ = true;
    const Tables quickWant = OneRun(log);
    ASSERT_GT(quickWant.at("AllKills").size(), 30u) << "the journal is filled";
    for (size_t point : ReadPoints(log)) {
        const Tables got = RunsAt(log, {point});
        ASSERT_FALSE(HasFailure());
        EXPECT_TRUE(got == quickWant) << "read first as far as byte " << point << " ("
                                      << log.substr(point > 20 ? point - 20 : 0, 20) << "|"
                                      << log.substr(point, 20) << "):\n"
                                      << Differences(got, quickWant);
    }
    // Read again and again as it grows (at every third of those points), and the pages made each time.
    quick_ = false;
    const Tables want = OneRun(log);
    std::vector<size_t> points;
    for (size_t i = 0; i < ReadPoints(log).size(); i += 3) points.push_back(ReadPoints(log)[i]);
    const Tables got = RunsAt(log, points);
    EXPECT_TRUE(got == want) << Differences(got, want);
}

// A record written before records kept the players their passes left out (the column LeftOut, added to such a
// table): those without a row who did not kill or act in the counted part are taken to be them.
TEST_F(CountedOnceRuns, ARecordThatDoesNotSayWhomItLeftOut) {
    const std::string log = GrowthLog();
    quick_ = true;
    const Tables want = OneRun(log);
    const std::vector<size_t> all = ReadPoints(log);
    for (size_t i = 5; i < all.size(); i += 9) {
        RobustHome& h = Fresh();
        RunOn(h, log.substr(0, all[i]));
        {
            RawDb db(h.Database());
            ASSERT_TRUE(db.Query("ALTER TABLE CountedLogs DROP COLUMN LeftOut")) << db.error();
        }
        RunOn(h, log);
        const Tables got = Statistics(h.Database());
        EXPECT_TRUE(got == want) << "read first as far as byte " << all[i] << ":\n" << Differences(got, want);
    }
}

TEST_F(CountedOnceRuns, ARealLogGrownByRoundsAndByHalfRounds) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    std::vector<size_t> inits;
    for (size_t at = log.find("InitGame:"); at != std::string::npos; at = log.find("InitGame:", at + 1))
        inits.push_back(at);
    ASSERT_GT(inits.size(), 350u);
    const auto lineStart = [&](size_t at) { return log.rfind('\n', at) + 1; };
    const auto insideLine = [&](size_t from, const char* kind) {   // inside the next line of that kind
        const size_t at = log.find(kind, from);
        return at + (log.find('\n', at) - at) / 2;
    };
    const auto insideLastField = [&](size_t from, const char* kind) {   // the same, in its last field
        const size_t at = log.find(kind, from);
        return log.rfind(';', log.find('\n', at)) + 4;
    };
    const std::vector<size_t> points = {
        lineStart(inits[100]),                       // whole rounds
        insideLine(inits[180] + 2000, " K;"),        // inside a round, inside a kill line
        log.find('\n', log.find(" K;", inits[200])), // between a kill line's CR and its LF
        lineStart(inits[250]) + 40,                  // inside an "InitGame:" line, before its settings end
        inits[300] + 4,                              // inside the "InitGame:" itself
        insideLine(inits[330], " A;"),               // inside an objective line
        insideLastField(inits[345], " A;"),          // inside an objective's name
        lineStart(inits[360]),                       // whole rounds again
    };
    const Tables want = OneRun(log);
    const Tables got = RunsAt(log, points);
    EXPECT_TRUE(got == want) << Differences(got, want);
}

// ---- players who change their name, or write it in other cases ----

// The byte at which each "InitGame:" line of a log begins.
std::vector<size_t> RoundStarts(const std::string& log) {
    std::vector<size_t> starts;
    for (size_t at = log.find("InitGame:"); at != std::string::npos; at = log.find("InitGame:", at + 1))
        starts.push_back(log.rfind('\n', at) + 1);
    return starts;
}

// The players who join a log with a GUID that is not 0, in the order they first join.
std::vector<std::string> PlayersWithGuids(const std::string& log) {
    static const std::regex join(R"( J;([1-9][0-9]*);[0-9]+;([^;\r\n]+)\r?\n)");
    std::vector<std::string> players;
    for (std::sregex_iterator m(log.begin(), log.end(), join), end; m != end; ++m)
        if (std::find(players.begin(), players.end(), (*m)[2].str()) == players.end()) players.push_back((*m)[2]);
    return players;
}

// The log with the names of `spelled` written otherwise in its lines from byte `from` to byte `to`: every field of
// a line (between ";" and the line's end) that is such a name.
std::string Respelled(const std::string& log, size_t from, size_t to,
                      const std::map<std::string, std::string>& spelled) {
    std::string out = log.substr(0, from);
    size_t at = from;
    while (at < to && at < log.size()) {
        const size_t end = std::min(log.find_first_of(";\r\n", at), log.size());
        const std::string field = log.substr(at, end - at);
        const auto it = spelled.find(field);
        out += it != spelled.end() && at > 0 && log[at - 1] == ';' ? it->second : field;
        if (end < log.size()) out += log[end];
        at = end + 1;
    }
    return at < log.size() ? out + log.substr(at) : out;
}

// A generated log of about 160 KB, of fourteen players, some of them with GUIDs.
std::string GeneratedLog(uint64_t seed) {
    loggen::Options o;
    o.seed = seed;
    o.targetBytes = 160'000;
    o.players = 14;
    return loggen::GenerateLog(o);
}

// The middle of the first kill line from byte `from` on.
size_t InsideKillLine(const std::string& log, size_t from) {
    const size_t at = log.find(" K;", from);
    return at + (log.find('\n', at) - at) / 2;
}

// A generated log of players with GUIDs, the first three of whom take another name (the same GUID) from the round
// at the log's middle on; the first of them takes his old name again for the last quarter of the log. The merge by
// GUID, run by every job, merges the names of each GUID into one row: a log counted as it grows, read before the
// renames, after them, after the return or at several of those points, ends as one run on the whole log, the
// merged rows, their names, counts, rounds and skill, and the kill journal's names and GUIDs included.
TEST_F(CountedOnceRuns, PlayersWhoChangeTheirNameMergedByGuidAsTheLogGrows) {
    const std::string plain = GeneratedLog(41);
    const std::vector<size_t> rounds = RoundStarts(plain);
    ASSERT_GE(rounds.size(), 12u);
    const size_t renamed = rounds[rounds.size() / 2], back = rounds[rounds.size() * 3 / 4];
    const std::vector<std::string> guids = PlayersWithGuids(plain);
    ASSERT_GE(guids.size(), 3u);
    std::map<std::string, std::string> names;
    for (size_t i = 0; i < 3; ++i) names[guids[i]] = guids[i] + "^7Mk" + std::to_string(i + 2);
    std::string log = Respelled(plain, renamed, plain.size(), names);
    log = Respelled(log, back, log.size(), {{names[guids[0]], guids[0]}});
    ASSERT_NE(log.find(";" + names[guids[1]] + ";"), std::string::npos);
    ASSERT_NE(log.find(";" + guids[0] + ";", back), std::string::npos);

    quick_ = true;
    options_[{"Database", "AutoMergeByGuid"}] = "1";
    const Tables want = OneRun(log);
    const size_t before = rounds[rounds.size() / 2 - 2], after = rounds[rounds.size() / 2 + 2];
    const std::vector<std::vector<size_t>> cuts = {{before},
                                                   {InsideKillLine(log, before)},
                                                   {renamed},
                                                   {after},
                                                   {InsideKillLine(log, after)},
                                                   {InsideKillLine(log, back)},
                                                   {before, after, back + 1}};
    for (const std::vector<size_t>& points : cuts) {
        const Tables got = RunsAt(log, points);
        ASSERT_FALSE(got.empty());
        std::string at;
        for (size_t point : points) at += (at.empty() ? "" : ", ") + std::to_string(point);
        EXPECT_TRUE(got == want) << "read first as far as byte " << at << " of " << log.size() << " (renames from "
                                 << renamed << ", the old name again from " << back << "):\n"
                                 << Differences(got, want);
    }
}

// A real log in which one player writes his name in two cases ("Lampard" and "LAMPARD": one set of rows to the
// database), read first as far as the last line of one of them: the row takes the name form and the GUID that one
// run gives, with the kill journal and without it.
TEST_F(CountedOnceRuns, ANameInTwoCasesReadAfterTheLastLineOfOneOfThem) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    const size_t last = log.rfind(";LAMPARD;");
    ASSERT_NE(last, std::string::npos);
    const size_t cut = log.find('\n', last) + 1;
    ASSERT_NE(log.find(";Lampard;", cut), std::string::npos) << "the other spelling is written after the cut";
    quick_ = true;
    for (const char* journal : {"1", "0"}) {
        SCOPED_TRACE(std::string("ExtraTables ") + journal);
        options_[{"OutputOptions", "ExtraTables"}] = journal;
        const Tables want = OneRun(log);
        const Tables got = RunsAt(log, {cut});
        EXPECT_TRUE(got == want) << Differences(got, want);
    }
}

// A generated log in which, for the second quarter of the log, three players take the names of three others
// written in capitals: to the database each pair is one player (one set of rows, whose GUID is that of the
// spelling met last in the log), and with the merge by GUID a pair's rows then merge with those of the player who
// wrote the capitals under his own name. Read first after the last line in capitals (the names of the others
// written on), the rows, their name forms and GUIDs, the merges and the kill journal's GUID stamps are one run's.
TEST_F(CountedOnceRuns, NamesInTwoCasesWithGuidsReadAfterTheLastLineOfOneCase) {
    const std::string plain = GeneratedLog(44);
    const std::vector<size_t> rounds = RoundStarts(plain);
    ASSERT_GE(rounds.size(), 8u);
    const size_t from = rounds[rounds.size() / 4], to = rounds[rounds.size() / 2];
    const std::vector<std::string> guids = PlayersWithGuids(plain);
    ASSERT_GE(guids.size(), 6u);
    std::map<std::string, std::string> capitals;
    for (size_t i = 0; i < 3; ++i) {
        std::string upper = guids[i];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_NE(upper, guids[i]);
        capitals[guids[i + 3]] = upper;
    }
    const std::string log = Respelled(plain, from, to, capitals);
    quick_ = true;
    for (const char* merge : {"0", "1"}) {
        SCOPED_TRACE(std::string("AutoMergeByGuid ") + merge);
        options_[{"Database", "AutoMergeByGuid"}] = merge;
        const Tables want = OneRun(log);
        for (const size_t cut : {to, InsideKillLine(log, to)}) {
            const Tables got = RunsAt(log, {cut});
            ASSERT_FALSE(got.empty());
            EXPECT_TRUE(got == want) << "read first as far as byte " << cut << ":\n" << Differences(got, want);
        }
    }
}

// Two program folders on one permanent database, each with its copy of one log, started together ten times: the
// log is counted once, and every run ends with status 0. A run that does not is reported with what it said (its
// console and warnings, read before the next run in its folder starts them afresh).
TEST_F(CountedOnceRuns, TwoProgramFoldersOnOneDatabaseCountALogOnce) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    const Tables want = OneRun(log);
    RobustHome& first = Fresh();
    WriteFile(first.Log("games_mp.log"), log);
    RobustHome second;
    second.settings[{"OutputOptions", "ExtraTables"}] = "1";
    second.settings[{"General", "DataPath"}] = first.Database();
    second.Write();
    WriteFile(second.Log("games_mp.log"), log);

    for (int i = 0; i < 10; ++i) {
        const pid_t runs[] = {SpawnUnattended(first.Path()), SpawnUnattended(second.Path())};
        for (int folder = 0; folder < 2; ++folder) {
            const RunEnd end = WaitChild(runs[folder], std::chrono::seconds(300));
            const RobustHome& h = folder == 0 ? first : second;
            EXPECT_TRUE(end.exited && end.status == 0)
                << "run " << i + 1 << " in the " << (folder == 0 ? "first" : "second") << " folder: " << end.Describe()
                << "\n--- its console:\n" << h.Console() << "--- its warnings:\n" << h.Warnings();
        }
    }
    const Tables got = Statistics(first.Database());
    EXPECT_TRUE(got == want) << Differences(got, want);
    RawDb db(first.Database());
    EXPECT_EQ(db.Query("SELECT LogSize FROM CountedLogs")->size(), 1u);
}

// The pages of a site as they stand, their time of making left out.
std::map<std::string, std::string> Pages(const fs::path& site) {
    static const std::regex stamp("[0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}");
    std::map<std::string, std::string> pages;
    for (const auto& e : fs::directory_iterator(site))
        pages[e.path().filename().string()] = std::regex_replace(ReadFile(e.path()), stamp, "(made)");
    return pages;
}

// The skill step, the weights, award and player pages of a run that meets only a log counted before are those of
// the run before. (With the cleanup of unused items ticked, the first run in a new program folder leaves the
// items nobody used out of the list files, so any later run has fewer skill modifiers on its weights page: the
// pages are compared with the cleanup off, the statistics with it on too.)
TEST_F(CountedOnceRuns, ARunOnLogsCountedBeforeLeavesTheStatisticsAndPagesAsTheyWere) {
    for (const char* cleanup : {"0", "1"}) {
        SCOPED_TRACE(std::string("CleanupUnused ") + cleanup);
        RobustHome& h = Fresh();
        h.settings[{"Database", "CleanupUnused"}] = cleanup;
        h.settings[{"OutputOptions", "NoHTML"}] = "0";
        h.Write();
        RunOn(h, GrowthLog());
        const Tables before = Statistics(h.Database());
        const auto pagesBefore = Pages(h.Site());
        ASSERT_GT(pagesBefore.size(), 20u);
        RunOn(h, GrowthLog());
        EXPECT_NE(h.Console().find("The log games_mp.log was already counted into the database"), std::string::npos);
        const Tables after = Statistics(h.Database());
        EXPECT_TRUE(after == before) << Differences(after, before);
        if (std::string(cleanup) == "1") continue;
        const auto pagesAfter = Pages(h.Site());
        EXPECT_EQ(pagesAfter.size(), pagesBefore.size());
        for (const auto& [name, page] : pagesBefore) {
            const auto it = pagesAfter.find(name);
            EXPECT_TRUE(it != pagesAfter.end() && it->second == page) << name << " differs or is missing";
        }
    }
}

// A run that ends inside a line the game server has not finished (it writes its log in blocks): the line is not
// counted until it is complete, so no cut name reaches a column, a list file, the server's settings or a page, and
// the next run counts the whole line once: the statistics end as one run on the whole log.
TEST_F(CountedOnceRuns, ALineTheServerHasNotFinishedIsCountedOnceComplete) {
    const std::string log = GrowthLog();
    const Tables want = OneRun(log);
    const struct {
        std::string name;   // a name the line ends with
        int occurrence;     // its n-th occurrence in the log
        size_t kept;        // the bytes of it the run reads
    } cuts[] = {{"bomb_plant", 1, 3}, {"bomb_defuse", 1, 6}, {"Growth server", 3, 6}};
    for (const auto& cut : cuts) {
        size_t at = 0;
        for (int i = 0; i < cut.occurrence; ++i) at = log.find(cut.name, i == 0 ? 0 : at + 1);
        ASSERT_NE(at, std::string::npos) << cut.name;
        const std::string fragment = cut.name.substr(0, cut.kept);
        SCOPED_TRACE("read first as far as \"" + fragment + "\"");
        RobustHome& h = Fresh();
        RunOn(h, log.substr(0, at + cut.kept));
        ASSERT_FALSE(HasFatalFailure());

        for (const char* list : {"objectives.cfg", "gametype.cfg", "maps.cfg"})
            for (const std::string& line : Split(ReadFile(h.dir / "config" / list), "\r\n"))
                EXPECT_NE(line, fragment) << list;
        const Tables now = Statistics(h.Database());
        for (const char* table : {"tbobjectives", "tbtype", "tbmap", "ServerInfo"})
            for (const std::string& row : now.at(table))
                EXPECT_EQ(("|" + row).find("|" + fragment + "|"), std::string::npos) << table << ": " << row;
        EXPECT_EQ(now.at("tbJeu")[0].find("\"" + fragment + "\""), std::string::npos) << now.at("tbJeu")[0];
        for (const auto& [name, page] : Pages(h.Site()))
            EXPECT_EQ(page.find(fragment + "<"), std::string::npos) << name;

        RunOn(h, log);
        const Tables got = Statistics(h.Database());
        EXPECT_TRUE(got == want) << Differences(got, want);
    }
}

// ---- copies, changed logs and new logs of the same lines ----

// The points of the real log where a copy of it is cut: inside its first 16 KB, at a round's start, at a kill
// line's start inside a round, inside a kill line, and one byte short of its end.
std::vector<std::pair<std::string, size_t>> CopyCuts(const std::string& log) {
    const auto lineStart = [&](size_t at) { return log.rfind('\n', at) + 1; };
    const auto inits = [&](int n) {
        size_t at = log.find("InitGame:");
        for (int i = 0; i < n && at != std::string::npos; ++i) at = log.find("InitGame:", at + 1);
        return at;
    };
    const size_t kill = log.find(" K;", inits(260));
    return {{"inside the first 16 KB", log.find(" K;", 5000) + 20},
            {"at a round's start", lineStart(inits(120))},
            {"at a kill line inside a round", lineStart(log.find(" K;", inits(200)))},
            {"inside a kill line", kill + (log.find('\n', kill) - kill) / 2},
            {"one byte short", log.size() - 1}};
}

// A counted log replaced by a shorter copy of itself (a restore from an older backup), cut anywhere, also when the
// log was counted in two runs: the counts stay as they were, and the copy, which may hold the only bytes of a new
// log beginning as that one, is neither archived nor deleted. Status 0: nothing went wrong.
TEST_F(CountedOnceRuns, AShorterCopyOfACountedLogCountsNothing) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    quick_ = true;
    for (const bool inTwoRuns : {false, true}) {
        for (const auto& [where, at] : CopyCuts(log)) {
            SCOPED_TRACE(std::string(where) + (inTwoRuns ? ", the log counted in two runs" : ""));
            RobustHome& h = Fresh();
            h.settings[{"LogFile", "SaveCheck"}] = inTwoRuns ? "1" : "0";
            h.settings[{"LogFile", "DelCheck"}] = inTwoRuns ? "1" : "0";
            h.Write();
            if (inTwoRuns) RunOn(h, log.substr(0, log.size() * 2 / 3));
            RunOn(h, log);
            const Tables counted = Statistics(h.Database());
            const auto archived = JobSetup::Files(h.dir / "archive");
            const std::string copy = log.substr(0, at);
            RunOn(h, copy);
            EXPECT_NE(h.Console().find("The log games_mp.log is the first " + std::to_string(at) +
                                       " bytes of a log already counted into the database (as games_mp.log), it is "
                                       "not counted again, archived or deleted"),
                      std::string::npos)
                << h.Console();
            const Tables got = Statistics(h.Database());
            EXPECT_TRUE(got == counted) << Differences(got, counted);
            EXPECT_EQ(ReadFile(h.Log("games_mp.log")), copy);
            EXPECT_EQ(JobSetup::Files(h.dir / "archive"), archived);
        }
    }
}

// Two program folders on one database: the first reads the server's log while the server writes it (a process
// that holds it open and appends to it in pieces that cut lines anywhere), the second a copy of it that lags
// behind (fetched a run before, cut short). The copy never counts what the first folder counted, and each log
// counts only past what either folder counted: the statistics end as one run on the whole log leaves them.
TEST_F(CountedOnceRuns, ALaggingCopyInASecondProgramFolderCountsNothingAgain) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    quick_ = true;
    const Tables want = OneRun(log);
    RobustHome& first = Fresh();
    RobustHome second;
    second.settings = first.settings;
    second.settings[{"General", "DataPath"}] = first.Database();
    second.settings[{"LogFile", "AllLogFiles"}] = (second.dir / "logs").string() + "/*.log;";
    second.settings[{"OutputFolder", "lbOutToLocalDir"}] = second.Site() + "/";
    second.Write();

    const fs::path live = first.Log("games_mp.log"), copy = second.Log("games_mp.log");
    WriteFile(live, "");
    // The server: at each word of the test it writes the next sixth of the log, in pieces 5 ms apart, while the
    // runs read it; it holds the log open throughout.
    constexpr int kParts = 6;
    int words[2];
    ASSERT_EQ(::pipe(words), 0);
    std::fflush(nullptr);
    const pid_t server = fork();
    if (server == 0) {
        ::close(words[1]);
        const int fd = ::open(live.c_str(), O_WRONLY | O_APPEND);
        char word;
        for (int part = 0; fd >= 0 && part < kParts && ::read(words[0], &word, 1) == 1; ++part) {
            const size_t end = log.size() * (part + 1) / kParts;
            for (size_t at = log.size() * part / kParts; at < end; at += 25'013) {
                const size_t n = std::min<size_t>(25'013, end - at);
                if (::write(fd, log.data() + at, n) != static_cast<ssize_t>(n)) _exit(1);
                ::usleep(5'000);
            }
        }
        _exit(fd >= 0 ? 0 : 2);
    }
    ::close(words[0]);
    // A run of each folder at once.
    const auto runBoth = [&] {
        const pid_t a = SpawnUnattended(first.Path()), b = SpawnUnattended(second.Path());
        for (const auto& [run, h] : {std::pair{a, &first}, std::pair{b, &second}}) {
            const RunEnd end = WaitChild(run);
            EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h->Console() << h->Warnings();
            EXPECT_EQ(h->Console().find("was changed after it was counted"), std::string::npos) << h->Console();
        }
    };
    int parts = 0;
    std::string before;   // the log as it was before the first folder's last run: counted by it
    for (int part = 0; part < kParts && !HasFailure(); ++part) {
        WriteFile(copy, before.substr(0, before.size() * 9 / 10));
        const std::string now = ReadFile(live);
        ASSERT_EQ(::write(words[1], "w", 1), 1);
        runBoth();
        if (second.Console().find(" bytes of a log already counted into the database") != std::string::npos) ++parts;
        before = now;
    }
    ::close(words[1]);
    int status = 0;
    waitpid(server, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(live), log);
    EXPECT_EQ(parts, kParts - 2);   // all but the first two copies, empty
    // The copy catches up with the whole log, then both read it again.
    WriteFile(copy, log);
    runBoth();
    runBoth();
    const Tables got = Statistics(first.Database());
    EXPECT_TRUE(got == want) << Differences(got, want);
}

// A counted log changed after it was counted (a name changed in its middle, one made longer, its last line
// changed, changed and then grown): not counted, archived or deleted, with a console and warnings line that names
// the byte where it stops matching the counted log (found in the archive's copy of that one; without a copy, the
// stretch of at most 16 KB that holds it), and status 1.
TEST_F(CountedOnceRuns, AChangedCopyOfACountedLogIsKeptUncountedWithStatus1) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string log = ReadFile(SharedLog("cod2-dm-server.log"));
    quick_ = true;
    const size_t name = log.find(";Petro;", log.size() / 2) + 1, lastLine = log.rfind('\n', log.size() - 2) + 5;
    ASSERT_GT(name, log.size() / 2);
    const std::string petra = log.substr(0, name) + "Petra" + log.substr(name + 5);
    struct Case {
        const char* what;
        std::string changed;
        size_t at;       // the first byte that differs (from 0)
        bool archived;   // the counted log was archived (and deleted)
    };
    const std::vector<Case> cases = {
        {"a name in its middle", petra, name + 4, true},
        {"a name in its middle, no archive copy", petra, name + 4, false},
        {"a name made longer", log.substr(0, name) + "Petro the Great" + log.substr(name + 5), name + 5, true},
        {"its last line", log.substr(0, lastLine) + "9" + log.substr(lastLine + 1), lastLine, false},
        {"changed, then grown", petra + log.substr(0, 5000), name + 4, true},
    };
    static const std::regex line("The log games_mp\\.log was changed after it was counted into the database \\(as "
                                 "games_mp\\.log\\): it stops matching the counted log at (byte ([0-9]+)|a byte "
                                 "from ([0-9]+) to ([0-9]+)), so it is not counted, archived or deleted");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.changed[c.at], log[c.at]);
        RobustHome& h = Fresh();
        h.settings[{"LogFile", "SaveCheck"}] = c.archived ? "1" : "0";
        h.settings[{"LogFile", "DelCheck"}] = "1";
        h.Write();
        RunOn(h, log);   // counted and deleted
        const Tables counted = Statistics(h.Database());
        const auto archived = JobSetup::Files(h.dir / "archive");
        WriteFile(h.Log("games_mp.log"), c.changed);
        const RunEnd end = RunUnattended(h.Path());
        EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
        std::smatch m;
        const std::string console = h.Console();
        ASSERT_TRUE(std::regex_search(console, m, line)) << console;
        if (c.archived) {
            EXPECT_EQ(m[2].str(), std::to_string(c.at + 1));
        } else {
            ASSERT_TRUE(m[3].matched) << m[0];
            EXPECT_LE(std::stoll(m[3]), static_cast<long long>(c.at) + 1);
            EXPECT_GE(std::stoll(m[4]), static_cast<long long>(c.at) + 1);
            EXPECT_LE(std::stoll(m[4]) - std::stoll(m[3]), 16384);
        }
        EXPECT_NE(h.Warnings().find(m[0].str()), std::string::npos);
        const Tables got = Statistics(h.Database());
        EXPECT_TRUE(got == counted) << Differences(got, counted);
        EXPECT_EQ(ReadFile(h.Log("games_mp.log")), c.changed);
        EXPECT_EQ(JobSetup::Files(h.dir / "archive"), archived);
    }
}

// A new log that begins with the lines of a counted one (a new day's log under the same name: the server's time
// stamps restart with it) is counted as any new log is: up to the first kill line, and up to the middle of it.
TEST_F(CountedOnceRuns, ANewLogThatBeginsWithTheLinesOfACountedOneIsCounted) {
    quick_ = true;
    const std::string old = GrowthLog();
    const size_t kill = old.rfind('\n', old.find(" K;")) + 1;
    // Its rounds and lines are those of the old log, its players others from the first kill line on.
    const std::string other =
        old.substr(0, kill) + ReplaceAll(ReplaceAll(old.substr(kill), ";Alice", ";Alina"), ";Bob", ";Bert");
    for (const size_t shared : {kill, kill + 30}) {
        SCOPED_TRACE("the first " + std::to_string(shared) + " bytes shared");
        const std::string day2 = old.substr(0, shared) + other.substr(shared);
        // What counting it gives: the same log after a blank line, before any round, is another log for sure.
        RobustHome& h = Fresh();
        RunOn(h, old);
        RunOn(h, "\n" + day2);
        const Tables want = Statistics(h.Database());
        Fresh();
        RunOn(h, old);
        RunOn(h, day2);
        for (const char* said : {"already counted", "bytes of a log already counted", "was changed after"})
            EXPECT_EQ(h.Console().find(said), std::string::npos) << h.Console();
        const Tables got = Statistics(h.Database());
        EXPECT_TRUE(got == want) << Differences(got, want);
    }
}

// A database whose records were written before they were marked (a log's hash and size alone, one per run): the
// logs they name are not counted again, a grown one only past the longest, and their records then give way to the
// grown log's one record.
TEST_F(CountedOnceRuns, RecordsWrittenBeforeTheyWereMarkedStillStopARecount) {
    quick_ = true;
    const std::string log = GrowthLog();
    const Tables want = OneRun(log);
    const std::vector<size_t> all = ReadPoints(log);
    const size_t a = all[all.size() / 3], b = all[all.size() * 2 / 3];
    RobustHome& h = Fresh();
    RunOn(h, log.substr(0, b));
    {
        // The table as such a program left it: the marks dropped, and a record of its run on the first a bytes.
        RawDb db(h.Database());
        for (const char* sql : {"DROP INDEX CountedLogs_Lead", "DROP INDEX CountedLogs_Unmarked"})
            ASSERT_TRUE(db.Query(sql)) << sql << ": " << db.error();
        for (const char* column : {"LeadHash", "LeadSize", "FirstEventHash", "FirstEventSize", "Points"})
            ASSERT_TRUE(db.Query(std::string("ALTER TABLE CountedLogs DROP COLUMN ") + column)) << db.error();
        LogRecorder first;
        first.Add(log.data(), a);
        const LogRecord r = first.Record();
        ASSERT_TRUE(db.Query("INSERT INTO CountedLogs (LogHash, LogSize, LogName) VALUES ('" + r.hash + "', " +
                             std::to_string(r.size) + ", 'games_mp.log')"))
            << db.error();
    }
    const Tables atB = Statistics(h.Database());
    for (const size_t size : {b, a}) {
        RunOn(h, log.substr(0, size));
        EXPECT_NE(h.Console().find("The log games_mp.log was already counted into the database"), std::string::npos);
        const Tables got = Statistics(h.Database());
        EXPECT_TRUE(got == atB) << Differences(got, atB);
    }
    RunOn(h, log);
    const Tables got = Statistics(h.Database());
    EXPECT_TRUE(got == want) << Differences(got, want);
    RawDb db(h.Database());
    EXPECT_EQ(db.Query("SELECT LogSize FROM CountedLogs WHERE Points IS NOT NULL")->size(), 1u);
    EXPECT_EQ(db.Query("SELECT LogSize FROM CountedLogs")->size(), 1u);
}

// ---- jobs of a program in the test's own process ----

// What the game server does to its log while a job reads it: at the first yield after the console shows each of
// `lines` in turn (the log has been opened and its length taken by then), the next of `changes` runs.
class ServerWriting {
public:
    ServerWriting(JobSetup& job, std::vector<std::string> lines, std::vector<std::function<void()>> changes)
        : job_(job), lines_(std::move(lines)), changes_(std::move(changes)) {
        trigger_ = [this] {
            if (next_ < lines_.size() && job_.ConsoleHas(lines_[next_])) changes_[next_++]();
            if (next_ < lines_.size()) job_.t.host.atNextYield = trigger_;
        };
        job_.t.host.atNextYield = trigger_;
    }

private:
    JobSetup& job_;
    std::vector<std::string> lines_;
    std::vector<std::function<void()>> changes_;
    size_t next_ = 0;
    std::function<void()> trigger_;
};

// The logs the archive holds (the content of each copy).
std::vector<std::string> ArchivedLogs(JobSetup& j) {
    std::vector<std::string> logs;
    const fs::path archive = j.t.dir.path() / "archive";
    for (const std::string& name : JobSetup::Files(archive))
        if (EndsWith(name, ".log")) logs.push_back(ReadFile(archive / name));
    return logs;
}

// A round more, with one kill for Alice.
std::string MoreRound(const std::string& time) {
    return InitGameLine(time, "mp_harbor") + KillLine(time, "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
}

// The kills the game server writes while the job runs are counted before the log is deleted: a log whose writer
// closed it is counted to its end, archived whole and deleted by the job that read it where the system says
// nobody writes it; on an FTP server, where the program cannot see who writes a log, it is moved aside and kept
// until the writer's next log shows under its name. One still open for writing (a game server holds its log until
// its next map) is moved aside and kept, and a later run counts the rest and deletes it once nobody writes it:
// locally as the system says, over FTP once the next map's log is there.
TEST(CountedOnceJob, WhatALogGainsWhileTheJobRunsIsCountedBeforeItIsDeleted) {
    const TempDir ftpHome;
    FtpTestServer server{ftpHome.path() / "ftp"};
    for (const bool ftp : {false, true}) {
        if (ftp && !server.running()) {
            std::printf("[ skipped  ] over FTP: %s\n", server.whyNot().c_str());
            continue;
        }
        for (const bool stillWritten : {false, true}) {
            SCOPED_TRACE(std::string(ftp ? "FTP" : "local") + (stillWritten ? ", still written" : ""));
            JobSetup j;
            j.t->AutomaticMode = true;
            const std::string db = j.UsePermanent();
            j.Form().DelCheck.setValue(1);
            j.Form().SaveCheck.setValue(1);
            fs::path log = j.logs / "games_mp.log";
            std::string name = "games_mp.log", loading = "Loading log file into memory and splitting games_mp.log";
            if (ftp) {
                fs::remove_all(server.root() / "logs");   // the last map's log of the case before
                fs::create_directories(server.root() / "logs");
                log = server.root() / "logs" / "games_mp.log";
                name = "/logs/games_mp.log";
                loading = "Loading log file into memory games_mp.log";
                j.Form().LogToRemote.setValue(true);
                j.Form().LogToLocaL.setValue(false);
                UseFtpServer(j.Form(), server);
                j.Form().AllLogFiles.setText("/logs/*.log");
            }
            WriteFile(log, TwoRoundLog());
            const fs::path moved = log.parent_path() / MovedLogName("games_mp.log", 1);
            // The writer: one that holds the log open, as a game server does, or one that opens it for each write.
            const int held = stillWritten ? open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
            const auto write = [&](const std::string& text) {
                if (held >= 0) ASSERT_EQ(::write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
                else ASSERT_TRUE(AppendFileBytes(log, text));
            };
            // The writer that opens the log for each write ends its map while the job runs, the other later.
            const std::string added = MoreRound("2:00") + (stillWritten ? "" : MapEndLines("2:30"));
            const std::string once = TwoRoundLog() + added, twice = once + MoreRound("3:00") + MapEndLines("3:30");
            const ServerWriting writing(j, {loading}, {[&] { write(added); }});
            GoButton_Click(*j.t);
            EXPECT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
            if (!stillWritten) {   // counted to its end and deleted
                EXPECT_TRUE(j.ConsoleHas("The log " + name + " grew while it was counted : what was added is "
                                         "counted before it is deleted"));
                Db check(db);
                EXPECT_EQ(j.Frags(check, "Alice"), 4);
                EXPECT_EQ(ArchivedLogs(j), std::vector<std::string>{once});   // what was counted, once
                EXPECT_FALSE(j.Exists(log));
                if (!ftp) {
                    EXPECT_FALSE(j.Exists(moved));
                    continue;
                }
                EXPECT_EQ(ReadFile(moved), once);
            } else {
                // Moved aside and kept: the writer writes on into the moved file.
                EXPECT_FALSE(j.Exists(log));
                EXPECT_EQ(ReadFile(moved), once);
                EXPECT_NE(j.t.file("Warnings.txt")
                              .find(ftp ? "cannot see whether the game server still writes the log " + name
                                        : "The log " + name + " is still open for writing"),
                          std::string::npos)
                    << j.t.file("Warnings.txt");
                write(MoreRound("3:00") + MapEndLines("3:30"));
                close(held);
            }
            const std::string next = InitGameLine("4:00", "mp_carentan");   // the next map's log, without kills
            WriteFile(log, next);
            for (int run = 0; run < 3; ++run) {
                GoButton_Click(*j.t);
                EXPECT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
            }
            for (const std::string& left : JobSetup::Files(log.parent_path()))
                EXPECT_EQ(ReadFile(log.parent_path() / left), next) << left << "\n" << j.t.file("Console.txt");
            Db check(db);
            EXPECT_EQ(j.Frags(check, "Alice"), stillWritten ? 5 : 4);
            const std::vector<std::string> archived = ArchivedLogs(j);
            EXPECT_NE(std::find(archived.begin(), archived.end(), stillWritten ? twice : once), archived.end());
        }
    }
}

// A log that ends inside a line (a server that died while it wrote it) counts its whole lines; the line it never
// finished reaches no column or list, and the log is still what was counted, so it is archived and deleted.
TEST(CountedOnceJob, ALogThatEndsInsideALineIsCountedToItsEnd) {
    JobSetup j;
    j.t->AutomaticMode = true;
    const std::string db = j.UsePermanent();
    j.Form().DelCheck.setValue(1);
    j.Form().SaveCheck.setValue(1);
    const std::string log = TwoRoundLog() + "  1:20 A;1111;0;axis;Alice;bomb_pl";
    j.Log("games_mp.log", log);
    GoButton_Click(*j.t);
    EXPECT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
    EXPECT_FALSE(j.Exists(j.logs / "games_mp.log"));
    EXPECT_EQ(ArchivedLogs(j), std::vector<std::string>{log});
    EXPECT_EQ(j.t.file("config/objectives.cfg").find("bomb_pl\r"), std::string::npos);
    Db check(db);
    EXPECT_EQ(j.Frags(check, "Alice"), 3);
    EXPECT_FALSE(check.HasColumn("tbJeu", "bomb_pl"));
    EXPECT_EQ(check.QueryInt("SELECT COUNT(*) FROM tbobjectives WHERE objectives = 'bomb_pl'"), 0);
}

// Another program folder on the same database removes the columns of a game type nobody played (its cleanup after
// its Compile) while this job makes its pages, after the page step read which columns there are and just before it
// reads that game type's counts: the pages are made again from the tables as they now are, and the job ends with
// status 0 and its pages published.
TEST(CountedOnceJob, ColumnsAnotherFolderRemovesWhileThePagesAreMadeAreNoFailure) {
    JobSetup j;
    j.t->AutomaticMode = true;
    const std::string db = j.UsePermanent();
    j.Form().CleanupUnused.setValue(0);   // this folder keeps the unused game type "dom" and its columns
    j.Log("games_mp.log", TwoRoundLog());
    std::string removed = "not run";
    const BeforeStatement other(
        "\"Mdom\"", [&] { return j.ConsoleHas("Contextual gametype stats"); },
        [&] {
            RawDb db2(db, 0);
            for (const char* sql : {"BEGIN IMMEDIATE", "DELETE FROM tbtype WHERE type = 'dom'",
                                    "ALTER TABLE tbJeu DROP COLUMN Mdom", "ALTER TABLE tbJeu DROP COLUMN Kdom", "COMMIT"})
                if (!db2.Query(sql)) {
                    removed = std::string(sql) + ": " + db2.error();
                    return;
                }
            removed = "done";
        });
    GoButton_Click(*j.t);
    ASSERT_EQ(removed, "done");
    EXPECT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
    EXPECT_TRUE(j.HasLine("The tables of the database were changed by another program while the pages were made (no "
                          "such column: Mdom) : they are made again"))
        << j.t.file("Console.txt");
    EXPECT_TRUE(j.HasLine("Stat files successfully created")) << j.t.file("Console.txt");
    EXPECT_TRUE(j.Exists(j.site / "index.html"));
}

// Nineteen runs on one log, in either database mode: the archive holds it once; grown, it holds the grown log once.
TEST(CountedOnceJob, TheArchiveHoldsEachByteOnce) {
    for (const bool permanent : {false, true}) {
        SCOPED_TRACE(permanent ? "permanent database" : "temporary database");
        JobSetup j;
        j.t->AutomaticMode = true;
        if (permanent) j.UsePermanent();
        j.Form().SaveCheck.setValue(1);
        j.Log("games_mp.log", TwoRoundLog());
        for (int run = 0; run < 19; ++run) {
            GoButton_Click(*j.t);
            ASSERT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
        }
        EXPECT_TRUE(j.ConsoleHas("The log games_mp.log is in the archive already : 14-12-2026_10-00-00.log"));
        const fs::path archive = j.t.dir.path() / "archive";
        EXPECT_EQ(JobSetup::Files(archive), (std::vector<std::string>{"14-12-2026_10-00-00.log", kArchiveIndexFile}));
        const std::string grown = TwoRoundLog() + TwoRoundLog();
        j.Log("games_mp.log", grown);
        GoButton_Click(*j.t);
        EXPECT_EQ(j.t->ExitStatus, 0) << j.t.file("Console.txt");
        EXPECT_EQ(JobSetup::Files(archive),
                  (std::vector<std::string>{"14-12-2026_10-00-00_2.log", kArchiveIndexFile}));
        EXPECT_EQ(ReadFile(archive / "14-12-2026_10-00-00_2.log"), grown);
        EXPECT_EQ(ReadArchiveIndex(archive.string()).size(), 1u);
    }
}

} // namespace
} // namespace hm::test
