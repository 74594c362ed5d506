// A log that begins inside a map, counted by the program itself (`/a`): the game server's log moved aside by the
// program while a writer that opens it by name for each line goes on (its next line starts a new log inside the
// map), and a log cut to nothing by a rotation that copies it first, written on from inside its map, also by a
// buffered server of another user after its copy was counted and moved aside. Every kill is counted once, with the
// map of its round.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/movedlogs.h"
#include "base/textutil.h"

#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// Alice kills Bob at the game time: each kill line of a test is another line.
std::string AliceKills(int seconds) {
    return KillLine(GameTime(seconds), "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
}

// The start of a map as the server writes it: a line of dashes, its "InitGame:" line and the players joining.
std::string MapStart(int seconds, const std::string& map) {
    const std::string t = GameTime(seconds);
    return "  " + t + " ------------------------------------------------------------\n" + InitGameLine(t, map) +
           "  " + t + " J;1111;0;Alice\n  " + t + " J;2222;1;Bob\n";
}

// The end of a map: "ShutdownGame:" and a line of dashes.
std::string MapEnd(int seconds) {
    const std::string t = GameTime(seconds);
    return "  " + t + " ShutdownGame:\n  " + t + " ------------------------------------------------------------\n";
}

// The kills the players made on a map, as the database counted them.
long long MapKills(const std::string& database, const std::string& map) {
    RawDb db(database);
    const auto rows = db.Query("SELECT SUM(\"K" + map + "\") FROM MapPlayed");
    EXPECT_TRUE(rows.has_value()) << db.error();
    return rows && !rows->empty() ? std::atoll((*rows)[0][0].c_str()) : 0;
}

// Appends to a file as a writer that opens it by name for each write does.
void AppendByName(const fs::path& log, const std::string& text) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
        close(fd);
    }
}

struct ContinuedLog : ::testing::Test {
    RobustHome h;
    std::string consoles;   // what every run said

    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        h.settings[{"OutputOptions", "NoHTML"}] = "1";
    }
    fs::path Log() { return h.Log("games_mp.log"); }
    void Run(const std::string& why) {
        const RunEnd end = RunUnattended(h.Path());
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << h.Console();
        consoles += h.Console();
    }
    long long Alice() { return PlayerCounts(h.Database())["Alice"].first; }
    void ExpectEveryKillOfALineWriterCounted(const fs::path& log);
};

// A writer that opens the log by name for each line (a log relay, a script that appends), a kill every 10 ms, two
// maps; runs every 50 ms with deletion ticked. Each log the program moves aside is followed by one that begins
// inside the map: it is counted behind the round the moved one ended inside. The writer, a child process, waits
// for the first move before it goes on, so that such a log is there whatever the load.
void ContinuedLog::ExpectEveryKillOfALineWriterCounted(const fs::path& log) {
    constexpr int kKillsPerMap = 150;
    std::vector<std::string> lines{MapStart(0, "mp_toujane")};
    for (int k = 1; k <= kKillsPerMap; ++k) lines.push_back(AliceKills(k));
    lines.push_back(MapEnd(kKillsPerMap + 1));
    lines.push_back(MapStart(kKillsPerMap + 2, "mp_carentan"));
    for (int k = 1; k <= kKillsPerMap; ++k) lines.push_back(AliceKills(kKillsPerMap + 2 + k));
    lines.push_back(MapEnd(2 * kKillsPerMap + 3));
    AppendByName(log, lines[0] + lines[1]);

    std::fflush(nullptr);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Until the first run has moved the log aside (at most 2 minutes), then a line every 10 ms.
        for (int wait = 0; wait < 120000 && access(log.c_str(), F_OK) == 0; ++wait) usleep(1000);
        for (size_t i = 2; i < lines.size(); ++i) {
            AppendByName(log, lines[i]);
            usleep(10000);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
        Run("a run while the writer writes");
        usleep(50000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Run("a run after the last line");
    // The next map's first line: the log of the map before is closed (where no lease can say it, nothing else shows
    // it), and this one holds no kill.
    AppendByName(log, MapStart(2 * kKillsPerMap + 4, "mp_harbor"));
    for (int run = 0; run < 4; ++run) Run("a run after the next map began");

    EXPECT_EQ(Alice(), 2 * kKillsPerMap) << h.Console() << h.Warnings();
    EXPECT_EQ(MapKills(h.Database(), "mp_toujane"), kKillsPerMap);
    EXPECT_EQ(MapKills(h.Database(), "mp_carentan"), kKillsPerMap);
    EXPECT_NE(consoles.find("begins inside the round of the log counted before it"), std::string::npos) << consoles;
    const std::vector<std::string> left = JobSetup::Files(log.parent_path());
    EXPECT_LE(left.size(), 1u) << h.Console();
    for (const std::string& name : left)
        EXPECT_EQ(ReadFile(log.parent_path() / name).find("K;"), std::string::npos) << name << "\n" << h.Console();
}

TEST_F(ContinuedLog, AWriterThatOpensTheLogForEachLineLosesNoKill) {
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    ExpectEveryKillOfALineWriterCounted(Log());
}

// The same over FTP: the program renames the log on the server, and deletes a moved file once a file that holds
// lines was begun under its old name and the moved one stayed unchanged since the run before.
TEST_F(ContinuedLog, AWriterThatOpensTheLogForEachLineLosesNoKillOverFtp) {
    FtpTestServer server{h.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.ReadLogsOverFtp(server.port(), FtpTestServer::kUser, FtpTestServer::kPassword, "/logs/*.log");
    h.Write();
    fs::create_directories(server.root() / "logs");
    ExpectEveryKillOfALineWriterCounted(server.root() / "logs" / "games_mp.log");
}

// The log moved aside while a writer holds it open: what that writer adds to the moved file (a map change) ends the
// round that the next log at the log's place, begun by a writer that opens it by name, goes on with.
TEST_F(ContinuedLog, WhatAMovedLogGetsAfterTheMoveEndsTheRoundTheNextLogGoesOnWith) {
    h.settings[{"LogFile", "DelCheck"}] = "1";
    h.Write();
    const int held = open(Log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    const auto write = [&](const std::string& text) {
        ASSERT_EQ(::write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    write(MapStart(0, "mp_toujane") + AliceKills(1) + AliceKills(2));
    Run("the first run: the log is moved aside and kept, as it is held");
    ASSERT_FALSE(fs::exists(Log())) << h.Console();
    write(AliceKills(3) + MapEnd(4) + MapStart(5, "mp_carentan") + AliceKills(6));
    close(held);
    AppendByName(Log(), AliceKills(7) + AliceKills(8));
    for (int run = 0; run < 3 && !JobSetup::Files(h.dir / "logs").empty(); ++run) Run("a run after the writes");
    EXPECT_EQ(Alice(), 6) << h.Console() << h.Warnings();
    EXPECT_EQ(MapKills(h.Database(), "mp_toujane"), 3);
    EXPECT_EQ(MapKills(h.Database(), "mp_carentan"), 3);
    EXPECT_TRUE(JobSetup::Files(h.dir / "logs").empty()) << h.Console();
}

// A rotation as logrotate's "copytruncate" makes it, for a server that holds its log open: the log copied to
// games_mp.log.1 beside it, then cut to nothing, and the server writes on from inside its map. The entry reaches
// the log and its copy: the copy's kills written after the last run count as the rest of the counted log, the log's
// own as the continuation of its round; further runs count nothing twice, and a new map after the cut counts as
// itself.
TEST_F(ContinuedLog, ACopyTruncateRotationInsideAMapLosesNoKill) {
    h.settings[{"LogFile", "AllLogFiles"}] = (h.dir / "logs").string() + "/games_mp.log*;";
    h.Write();
    const int server = open(Log().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(server, 0);
    const auto write = [&](const std::string& text) {
        ASSERT_EQ(::write(server, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    write(MapStart(0, "mp_toujane") + AliceKills(1) + AliceKills(2) + AliceKills(3));
    Run("the first run");
    EXPECT_EQ(Alice(), 3);

    write(AliceKills(4) + AliceKills(5));
    fs::copy_file(Log(), h.Log("games_mp.log.1"));
    ASSERT_EQ(ftruncate(server, 0), 0);
    write(AliceKills(6) + AliceKills(7) + AliceKills(8) + AliceKills(9));
    Run("the run after the rotation");
    EXPECT_EQ(Alice(), 9) << h.Console() << h.Warnings();
    EXPECT_EQ(MapKills(h.Database(), "mp_toujane"), 9);

    write(AliceKills(10) + MapEnd(11) + MapStart(12, "mp_carentan") + AliceKills(13) + AliceKills(14));
    Run("a run after a new map");
    Run("a run with nothing new");
    close(server);
    EXPECT_EQ(Alice(), 12) << h.Console() << h.Warnings();
    EXPECT_EQ(MapKills(h.Database(), "mp_toujane"), 10);
    EXPECT_EQ(MapKills(h.Database(), "mp_carentan"), 2);
}

// ---- logs cut as a buffered game server writes them ----

// A game server that buffers its log writes it in blocks of this size: a copy of the file ends at a multiple of it.
constexpr size_t kBlock = 4096;

// Bob kills Alice at the game time.
std::string BobKills(int seconds) {
    return KillLine(GameTime(seconds), "1111", "Alice", "2222", "Bob", "mp44_mp", "torso_upper");
}

// Alice plants the bomb at the game time (an objective of a team game).
std::string AliceActs(int seconds) { return "  " + GameTime(seconds) + " A;1111;0;axis;Alice;bomb_plant\n"; }

// The line of a log that holds the byte `at`.
std::string LineAt(const std::string& log, size_t at) {
    const size_t from = log.rfind('\n', at - 1) + 1;
    return log.substr(from, log.find('\n', at) - from);
}

// The log of a buffered server over two maps of two game types (mp_toujane, deathmatch; mp_carentan, team
// deathmatch with objectives): its first block ends inside the "InitGame:" line of the second map, its second
// inside a kill line.
std::string BufferedServerLog() {
    std::string log = MapStart(0, "mp_toujane");
    int t = 1;
    const auto kill = [&] { return t % 4 ? AliceKills(t) : BobKills(t); };
    while (log.size() + kill().size() + MapEnd(t).size() + 90 <= kBlock) log += kill(), ++t;
    log += MapEnd(t);
    log += ReplaceAll(MapStart(t + 1, "mp_carentan"), "\\g_gametype\\dm", "\\g_gametype\\tdm");
    for (t += 2; log.size() < 3 * kBlock; ++t) log += t % 5 ? kill() : AliceActs(t);
    return log + MapEnd(t);
}

// Just past the CR of the first line of the kind (" K;", " A;") whose CR LF ends at or after `from`: a cut there
// leaves the line whole but for its LF.
size_t AfterTheCrOf(const std::string& log, size_t from, const std::string& kind) {
    size_t cr = log.find("\r\n", from);
    while (cr != std::string::npos && LineAt(log, cr).find(kind) == std::string::npos) cr = log.find("\r\n", cr + 2);
    return cr == std::string::npos ? 0 : cr + 1;
}

// What a database holds but for the record of the logs counted into it (their names and bytes), each table's
// columns in the order of their names.
DbState Statistics(const std::string& database) {
    DbState state = ReadState(database, true);
    state.tables.erase("CountedLogs");
    return state;
}

// The same with every text in lower case: the form a name is shown in, where a player's name changes its case
// (a real log's "Lampard" and "LAMPARD"), is chosen per log file, so pieces of a log may show the other one.
DbState WithoutNameCase(DbState state) {
    for (auto& [name, rows] : state.tables) {
        for (std::string& row : rows)
            std::transform(row.begin(), row.end(), row.begin(), [](unsigned char c) { return std::tolower(c); });
        std::sort(rows.begin() + 1, rows.end());
    }
    return state;
}

// Logs cut as a buffered server's rotation cuts them, each counted in a program folder of its own, and compared
// with one run over the uncut log. The parameter: the log has CR LF line ends (a server on Windows), and is cut
// between a line's CR and its LF (once in a kill line, once in an objective line) instead of at its blocks.
struct CutLog : ContinuedLog, ::testing::WithParamInterface<bool> {
    const bool crLf = GetParam();
    const std::string log = crLf ? ReplaceAll(BufferedServerLog(), "\n", "\r\n") : BufferedServerLog();
    size_t cuts[2] = {kBlock, 2 * kBlock};   // where the log is cut into pieces
    DbState want;
    long long wantToujane = 0, wantCarentan = 0;   // the kills on each map

    void SetUp() override {
        ContinuedLog::SetUp();
        if (IsSkipped()) return;
        if (crLf) {
            cuts[0] = AfterTheCrOf(log, kBlock, " K;");
            cuts[1] = AfterTheCrOf(log, 2 * kBlock, " A;");
            for (const size_t cut : cuts) ASSERT_EQ(log.substr(cut - 1, 2), "\r\n") << cut;
        } else {
            const std::string at4k = LineAt(log, kBlock), at8k = LineAt(log, 2 * kBlock);
            ASSERT_NE(at4k.find("InitGame:"), std::string::npos) << at4k;
            ASSERT_NE(at8k.find(" K;"), std::string::npos) << at8k;
            ASSERT_NE(log[2 * kBlock - 1], '\n');
        }
        RobustHome whole;
        want = CountedInOneRun(whole, {{"games_mp.log", log}});
        wantToujane = MapKills(whole.Database(), "mp_toujane");
        wantCarentan = MapKills(whole.Database(), "mp_carentan");
        ASSERT_GT(wantToujane, 20);
        ASSERT_GT(wantCarentan, 20);
    }
    // The log cut into three pieces at the cuts, named as given.
    std::vector<std::pair<std::string, std::string>> ThreePieces(
        const std::vector<std::string>& names = {"games_mp.log.2", "games_mp.log.1", "games_mp.log"}) const {
        return {{names[0], log.substr(0, cuts[0])},
                {names[1], log.substr(cuts[0], cuts[1] - cuts[0])},
                {names[2], log.substr(cuts[1])}};
    }
    // A program folder that reads games_mp.log* without pages (locally, or from the root `ftpRoot` of an FTP server
    // it was set to read from), and its run over the files given.
    DbState CountedInOneRun(RobustHome& home, const std::vector<std::pair<std::string, std::string>>& files,
                            const fs::path& ftpRoot = {}) {
        home.settings[{"OutputOptions", "NoHTML"}] = "1";
        if (ftpRoot.empty())
            home.settings[{"LogFile", "AllLogFiles"}] = (home.dir / "logs").string() + "/games_mp.log*;";
        home.Write();
        const fs::path folder = ftpRoot.empty() ? home.dir / "logs" : ftpRoot / "logs";
        fs::create_directories(folder);
        for (const auto& [name, text] : files) WriteFile(folder / name, text);
        const RunEnd end = RunUnattended(home.Path());
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << home.Console();
        consoles = home.Console() + home.Warnings();
        return Statistics(home.Database());
    }
};

INSTANTIATE_TEST_SUITE_P(LineEnds, CutLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CrLf" : "Lf"; });

// A rotation that copies the log and cuts it (logrotate's "copytruncate", simulated: copy, then ftruncate of the
// server's open file) while the server writes on: the copy ends inside a line (inside the next map's "InitGame:"
// line, or inside a kill line; with CR LF line ends, between the CR and the LF of a kill or an objective line),
// and the log begins with the rest of it. Counted after the rotation in one run over the copy and the log; or by a
// run that read the log exactly as far as the cut, then a run over both: the statistics are one run's over the
// uncut log. A run over the log alone (the entry does not reach the copy) cannot know what the copy got after the
// run before: the rest of the cut map is counted on no map, said.
TEST_P(CutLog, ACopyTruncateRotationInsideALineCountsAsTheUncutLog) {
    const struct {
        int cut;
        const char* entry;
        bool runBefore;
    } cases[] = {
        {0, "games_mp.log*", false}, {1, "games_mp.log*", false}, {0, "games_mp.log*", true},
        {1, "games_mp.log*", true},  {0, "games_mp.log", true},   {1, "games_mp.log", true},
    };
    for (const auto& c : cases) {
        const size_t cut = cuts[c.cut];
        SCOPED_TRACE("cut at byte " + std::to_string(cut) + ", entry " + c.entry +
                     (c.runBefore ? ", a run before the rotation" : ""));
        RobustHome home;
        home.settings[{"OutputOptions", "NoHTML"}] = "1";
        home.settings[{"LogFile", "AllLogFiles"}] = (home.dir / "logs").string() + "/" + c.entry + ";";
        home.Write();
        const fs::path live = home.Log("games_mp.log");
        const int server = open(live.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(server, 0);
        const auto write = [&](const std::string& text) {
            ASSERT_EQ(::write(server, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        };
        const auto run = [&] {
            const RunEnd end = RunUnattended(home.Path());
            EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << home.Console();
        };
        write(log.substr(0, cut));
        if (c.runBefore) run();
        fs::copy_file(live, home.Log("games_mp.log.1"));
        ASSERT_EQ(ftruncate(server, 0), 0);
        write(log.substr(cut));
        close(server);
        run();
        const DbState got = Statistics(home.Database());
        EXPECT_EQ(MapKills(home.Database(), "mp_toujane"), wantToujane);
        if (std::string(c.entry) == "games_mp.log") {
            // The copy is not reached: what the log got between the run and the rotation is not known, so the rest of
            // the cut map is not counted, on no map, and the run says so.
            EXPECT_LT(MapKills(home.Database(), "mp_carentan"), wantCarentan);
            EXPECT_NE(home.Warnings().find("The log games_mp.log begins inside a map whose start"), std::string::npos)
                << home.Warnings();
            continue;
        }
        EXPECT_EQ(got, want) << Differences(got.tables, want.tables);
        EXPECT_EQ(MapKills(home.Database(), "mp_carentan"), wantCarentan);
    }
}

// Three pieces of a rotated log (games_mp.log.2, games_mp.log.1, games_mp.log), each cut inside a line, given to a
// new program folder: one run counts them as one run over the whole log.
TEST_P(CutLog, ThreeRotatedPiecesCountAsTheWholeLog) {
    RobustHome pieces;
    const DbState got = CountedInOneRun(pieces, ThreePieces());
    EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
    EXPECT_EQ(consoles.find("begins inside a map whose start"), std::string::npos) << consoles;
}

// A real server's log (CR LF line ends) cut into three inside its maps counts the same way: at blocks, or between a
// kill line's CR and LF and between an objective line's (lines across which no kill streak runs: a streak cut at a
// piece counts as two shorter ones).
TEST_P(CutLog, ARealLogInThreeRotatedPiecesCountsAsTheWholeLog) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string real = ReadFile(SharedLog("cod2-dm-server.log"));
    size_t first = 256 * kBlock, second = 512 * kBlock;
    if (crLf) first = AfterTheCrOf(real, 200 * kBlock, " K;"), second = AfterTheCrOf(real, 445 * kBlock, " A;");
    ASSERT_GT(first, 0u);
    ASSERT_GT(second, first);
    ASSERT_NE(real[first - 1], '\n');
    ASSERT_NE(real[second - 1], '\n');
    RobustHome whole, realPieces;
    const DbState realWant = WithoutNameCase(CountedInOneRun(whole, {{"games_mp.log", real}}));
    const DbState realGot = WithoutNameCase(CountedInOneRun(realPieces, {{"games_mp.log.2", real.substr(0, first)},
                                                         {"games_mp.log.1", real.substr(first, second - first)},
                                                         {"games_mp.log", real.substr(second)}}));
    EXPECT_EQ(realGot, realWant) << Differences(realGot.tables, realWant.tables);
}

// The same pieces on an FTP server, listed in the server's order.
TEST_P(CutLog, ThreeRotatedPiecesOverFtpCountAsTheWholeLog) {
    RobustHome pieces;
    FtpTestServer server{pieces.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    pieces.ReadLogsOverFtp(server, "/logs/games_mp.log*");
    const DbState got = CountedInOneRun(pieces, ThreePieces(), server.root());
    EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
}

// Pieces named by their day (logrotate's `dateext`: "-YYYYMMDD", or ".YYYYMMDD" with a dot format), with or
// without the log itself, in one run: counted oldest first, each behind the one before it, as the whole log.
TEST_P(CutLog, PiecesNamedByTheirDayCountAsTheWholeLog) {
    const std::vector<std::string> sets[] = {
        {"games_mp.log-20261213", "games_mp.log-20261214", "games_mp.log-20261215"},
        {"games_mp.log.20261213", "games_mp.log.20261214", "games_mp.log.20261215"},
        {"games_mp.log-20261231", "games_mp.log-20270101", "games_mp.log"},
    };
    for (const auto& names : sets) {
        SCOPED_TRACE(names[0]);
        RobustHome pieces;
        const DbState got = CountedInOneRun(pieces, ThreePieces(names));
        EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
        EXPECT_EQ(consoles.find("begins inside a map"), std::string::npos) << consoles;
    }
}

// A log that begins with a byte-order mark (in front of its dash line, or of its first "InitGame:" line) loses
// nothing and does not begin inside a map, alone or as the oldest piece of a rotated set.
TEST_P(CutLog, AByteOrderMarkBeforeTheFirstInitGameLosesNothing) {
    const std::string mark = "\xEF\xBB\xBF", firstLine = log.substr(0, log.find('\n') + 1);
    ASSERT_NE(firstLine.find("-----"), std::string::npos);
    std::vector<std::pair<std::string, std::string>> withMarkOnThePieces = ThreePieces();
    withMarkOnThePieces[0].second = mark + withMarkOnThePieces[0].second.substr(firstLine.size());
    const std::vector<std::pair<std::string, std::string>> cases[] = {
        {{"games_mp.log", mark + log}},
        {{"games_mp.log", mark + log.substr(firstLine.size())}},
        withMarkOnThePieces,
    };
    for (const auto& files : cases) {
        SCOPED_TRACE(files[0].first + ": " + files[0].second.substr(0, 20));
        RobustHome home;
        const DbState got = CountedInOneRun(home, files);
        EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
        EXPECT_EQ(consoles.find("begins inside a map"), std::string::npos) << consoles;
    }
}

// A piece whose piece before it is not there (games_mp.log.2 gone) begins inside a map that no log counted holds:
// the run says so, with the number of lines it does not count (status 0), and counts the rest; the log after it
// goes on from it.
TEST_P(CutLog, APieceWithoutThePieceBeforeItSaysWhatItDoesNotCount) {
    RobustHome pieces;
    const size_t cut = kBlock / 2;
    ASSERT_NE(LineAt(log, cut).find(" K;"), std::string::npos);
    CountedInOneRun(pieces, {{"games_mp.log.1", log.substr(cut, cuts[1] - cut)},
                             {"games_mp.log", log.substr(cuts[1])}});
    const std::string head = log.substr(cut, log.find("InitGame:", cut) - cut);
    const std::string line = "The log games_mp.log.1 begins inside a map whose start is in no log counted before it";
    EXPECT_NE(pieces.Console().find(line), std::string::npos) << pieces.Console();
    EXPECT_NE(pieces.Warnings().find(line), std::string::npos) << pieces.Warnings();
    EXPECT_NE(pieces.Warnings().find("the " + std::to_string(std::count(head.begin(), head.end(), '\n')) +
                                     " lines before its first \"InitGame:\" are not counted"),
              std::string::npos)
        << pieces.Warnings();
    EXPECT_EQ(pieces.Warnings().find("The log games_mp.log begins inside"), std::string::npos) << pieces.Warnings();
    EXPECT_EQ(MapKills(pieces.Database(), "mp_toujane"), 0);
    EXPECT_EQ(MapKills(pieces.Database(), "mp_carentan"), wantCarentan);
}

// ---- a rotation that copies the log of a buffered server of another user, with deletion ticked ----

// A map as a game server at its default log sync writes it through its 4 KB buffer: its start and `kills` of
// Alice's kills (the game time goes on from `seconds`), with a say line put in front of the end of each block (the
// bytes the file holds while the rest waits in the buffer), so that the block ends at a line's end (`atLineEnd`)
// or inside a kill line. Its end is written apart.
std::string MapInBlocks(int& seconds, const std::string& map, int kills, bool atLineEnd) {
    std::string text = MapStart(seconds, map);
    const auto say = [&](size_t length) {
        const std::string head = "  " + GameTime(seconds) + " say;1111;0;Alice;";
        return head + std::string(length - head.size() - 1, 'x') + "\n";
    };
    for (size_t block = kBlock; kills > 0; block += kBlock) {
        for (; kills > 0 && text.size() + AliceKills(seconds + 1).size() + 100 <= block; --kills)
            text += AliceKills(++seconds);
        if (kills > 0) text += say(block - text.size() - (atLineEnd ? 0 : 30));
    }
    return text;
}

// A rotation as logrotate's "copytruncate" makes it: the numbered copies moved one number up, the log copied to
// games_mp.log.1 (of the log's owner), then cut to nothing while its server writes on.
void CopyTruncate(const fs::path& log) {
    std::vector<fs::path> pieces;
    for (int n = 1; fs::exists(log.string() + "." + std::to_string(n)); ++n)
        pieces.push_back(log.string() + "." + std::to_string(n));
    for (size_t n = pieces.size(); n > 0; --n) fs::rename(pieces[n - 1], log.string() + "." + std::to_string(n + 1));
    const fs::path copy = log.string() + ".1";
    fs::copy_file(log, copy);
    ASSERT_EQ(chown(copy.c_str(), OtherUsersProcess::kNobody, OtherUsersProcess::kNobody), 0);
    ASSERT_EQ(truncate(log.c_str(), 0), 0);
}

// A game server of another user at its default log sync, its log rotated by "copytruncate" (the entry
// games_mp.log*), locally and over FTP, the program without the right to lease the server's files: a run comes
// between the rotation and the next bytes of the log (a quiet server writes nothing for minutes), so it counts the
// copy, and with deletion ticked moves it aside, while the log is still empty. The rest of the cut map, written
// later, goes on with the round of the copy, never with the map counted before it; with two rotations before that
// run the copies go on one from the other. With two more before the next one, the copies go on one from the other
// while the first is still there (deletion off); with it deleted, nothing tells whether the rotation removed a copy
// between, and the rest of the map is counted on no map, said. Every other kill counts once, on its own map; the
// copies moved aside go once the log holds the server's next bytes, and only the last map's log is left.
TEST_F(ContinuedLog, ACopyCountedBeforeTheRestOfItsMapIsContinued) {
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to write the log as another user";
    const struct Case {
        bool mapBefore;        // a map counted (and its log moved aside) before the cut map began
        int rotations;         // before the run that finds the log empty
        int rotationsAfter;    // between that run and the next
        bool atLineEnd;        // each copy ends at a line's end, else inside a kill line
        bool deletes;
    } cases[] = {{true, 1, 0, false, true},  {false, 1, 0, false, true}, {true, 1, 0, true, true},
                 {true, 2, 0, false, true},  {false, 1, 2, true, true},  {true, 1, 2, false, false}};
    FtpTestServer ftp{h.dir / "ftp"};
    for (const bool overFtp : {false, true}) {
        if (overFtp && !ftp.running()) {
            std::printf("[ skipped  ] over FTP: %s\n", ftp.whyNot().c_str());
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(overFtp ? "over FTP" : "locally") + (c.mapBefore ? ", a map before" : "") +
                         ", " + std::to_string(c.rotations) + " rotation(s), then " +
                         std::to_string(c.rotationsAfter) + (c.atLineEnd ? ", cut at a line's end" : "") +
                         (c.deletes ? "" : ", deletion off"));
            RobustHome home;
            home.settings[{"OutputOptions", "NoHTML"}] = "1";
            home.settings[{"LogFile", "DelCheck"}] = c.deletes ? "1" : "0";
            const fs::path folder = overFtp ? ftp.root() / "logs" : home.dir / "logs";
            fs::remove_all(folder);
            GiveToNobody(folder, overFtp ? h.dir.path() : home.dir.path());
            if (overFtp) home.ReadLogsOverFtp(ftp, "/logs/games_mp.log*");
            else home.settings[{"LogFile", "AllLogFiles"}] = folder.string() + "/games_mp.log*;";
            home.Write();
            std::string said;
            const auto run = [&](const std::string& why) {
                const RunEnd end = WaitChild(SpawnUnattended(home.Path(), WithoutLeaseRight));
                EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << home.Console();
                said += home.Console();
            };
            const fs::path log = folder / "games_mp.log";
            BufferedWriter server(log);
            const auto write = [&](const std::string& text) {
                for (size_t at = 0; at < text.size(); at += 4000) server.Write(text.substr(at, 4000));
            };
            int t = 0;
            if (c.mapBefore) {
                server.Open();
                write(MapStart(t, "mp_harbor"));
                for (int k = 0; k < 15; ++k) write(AliceKills(++t));
                write(MapEnd(++t));
                server.Close();
                run("a run after the map before");
            }
            const int cuts = c.rotations + c.rotationsAfter, toujaneKills = 56 * (cuts + 1);
            const std::string toujane = MapInBlocks(++t, "mp_toujane", toujaneKills, c.atLineEnd);
            ASSERT_EQ(toujane[kBlock - 1] == '\n', c.atLineEnd);
            if (!c.atLineEnd) {
                ASSERT_NE(LineAt(toujane, kBlock).find(" K;"), std::string::npos);
            }
            const uintmax_t before = fs::exists(log) ? fs::file_size(log) : 0;   // the map before, not deleted
            server.Open();
            size_t written = 0;
            for (int cut = 1; cut <= cuts; ++cut) {
                const size_t upTo = cut * kBlock + 200;   // the block in the file, the rest in the buffer
                write(toujane.substr(written, upTo - written));
                written = upTo;
                ASSERT_EQ(fs::file_size(log), (cut == 1 ? before : 0) + kBlock);
                CopyTruncate(log);
                if (cut == c.rotations) run("a run between the rotation and the next bytes of the log");
            }
            write(toujane.substr(written) + MapEnd(++t));
            server.Close();
            run("a run after the rest of the map");
            server.Open();
            write(MapStart(++t, "mp_carentan"));
            for (int k = 0; k < 5; ++k) write(AliceKills(++t));
            write(MapEnd(++t));
            server.Close();
            run("a run after the next map");
            server.Open();
            write(MapStart(t + 1, "mp_burgundy") + MapEnd(t + 2));   // a map without kills
            server.Close();
            for (int r = 0; r < 3; ++r) run("a run after the last map");
            EXPECT_TRUE(server.End());

            // With the copy deleted and copies of the log made after it, nothing tells whether the rotation removed
            // one between them: the rest of the map is then counted on no map, said, and its pieces are left to the
            // rotation.
            const bool orderLost = c.deletes && c.rotationsAfter > 0;
            const long long toujaneCounted = MapKills(home.Database(), "mp_toujane");
            if (orderLost) EXPECT_LE(toujaneCounted, toujaneKills);
            else EXPECT_EQ(toujaneCounted, toujaneKills) << said << home.Warnings();
            EXPECT_EQ(MapKills(home.Database(), "mp_harbor"), c.mapBefore ? 15 : 0);
            EXPECT_EQ(MapKills(home.Database(), "mp_carentan"), 5);
            EXPECT_EQ(PlayerCounts(home.Database())["Alice"].first, toujaneCounted + 5 + (c.mapBefore ? 15 : 0));
            EXPECT_EQ(said.find("begins inside a map whose start") != std::string::npos,
                      orderLost && toujaneCounted < toujaneKills) << said;
            if (!c.deletes || orderLost) continue;
            const std::vector<std::string> left = JobSetup::Files(folder);
            EXPECT_LE(left.size(), 1u) << said;
            for (const std::string& name : left)
                EXPECT_EQ(ReadFile(folder / name).find("K;"), std::string::npos) << name << " is left\n" << said;
            size_t noted = 0;
            for (const std::string& line : SplitListLines(ReadFile(home.dir / kMovedLogsFile)))
                noted += !line.empty() && line[0] != '#';
            EXPECT_LE(noted, left.size());
        }
    }
}

} // namespace
} // namespace hm::test
