// A log that begins inside a map, counted by the program itself (`/a`): the game server's log moved aside by the
// program while a writer that opens it by name for each line goes on (its next line starts a new log inside the
// map), and a log cut to nothing by a rotation that copies it first, written on from inside its map. Every kill is
// counted once, with the map of its round.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/textutil.h"

#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// A game time of `seconds`, as the server writes it ("m:ss").
std::string GameTime(int seconds) {
    const std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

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

// The line of a log that holds the byte `at`.
std::string LineAt(const std::string& log, size_t at) {
    const size_t from = log.rfind('\n', at - 1) + 1;
    return log.substr(from, log.find('\n', at) - from);
}

// The log of a buffered server over two maps of two game types (mp_toujane, deathmatch; mp_carentan, team
// deathmatch): its first block ends inside the "InitGame:" line of the second map, its second inside a kill line.
std::string BufferedServerLog() {
    std::string log = MapStart(0, "mp_toujane");
    int t = 1;
    const auto kill = [&] { return t % 4 ? AliceKills(t) : BobKills(t); };
    while (log.size() + kill().size() + MapEnd(t).size() + 90 <= kBlock) log += kill(), ++t;
    log += MapEnd(t);
    log += ReplaceAll(MapStart(t + 1, "mp_carentan"), "\\g_gametype\\dm", "\\g_gametype\\tdm");
    for (t += 2; log.size() < 3 * kBlock; ++t) log += kill();
    return log + MapEnd(t);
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
// with one run over the uncut log.
struct CutLog : ContinuedLog {
    const std::string log = BufferedServerLog();
    DbState want;
    long long wantToujane = 0, wantCarentan = 0;   // the kills on each map

    void SetUp() override {
        ContinuedLog::SetUp();
        if (IsSkipped()) return;
        const std::string at4k = LineAt(log, kBlock), at8k = LineAt(log, 2 * kBlock);
        ASSERT_NE(at4k.find("InitGame:"), std::string::npos) << at4k;
        ASSERT_NE(at8k.find(" K;"), std::string::npos) << at8k;
        ASSERT_NE(log[2 * kBlock - 1], '\n');
        RobustHome whole;
        want = CountedInOneRun(whole, {{"games_mp.log", log}});
        wantToujane = MapKills(whole.Database(), "mp_toujane");
        wantCarentan = MapKills(whole.Database(), "mp_carentan");
        ASSERT_GT(wantToujane, 20);
        ASSERT_GT(wantCarentan, 20);
    }
    // A program folder that reads games_mp.log* without pages (locally, or from the root `ftpRoot` of an FTP server
    // it was set to read from), and its run over the files given.
    // The log cut into three pieces of a rotation, at its first two blocks.
    std::vector<std::pair<std::string, std::string>> ThreePieces() const {
        return {{"games_mp.log.2", log.substr(0, kBlock)},
                {"games_mp.log.1", log.substr(kBlock, kBlock)},
                {"games_mp.log", log.substr(2 * kBlock)}};
    }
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

// A rotation that copies the log and cuts it (logrotate's "copytruncate", simulated: copy, then ftruncate of the
// server's open file) while the server writes on: the copy ends inside a line (inside the next map's "InitGame:"
// line, or inside a kill line), and the log begins with the rest of it. Counted after the rotation in one run over
// the copy and the log; or by a run that read the log exactly as far as the cut, then a run over the log (only its
// place reaches it) or over both: the statistics are one run's over the uncut log.
TEST_F(CutLog, ACopyTruncateRotationInsideALineCountsAsTheUncutLog) {
    const struct {
        size_t cut;
        const char* entry;
        bool runBefore;
    } cases[] = {
        {kBlock, "games_mp.log*", false},     {2 * kBlock, "games_mp.log*", false},
        {kBlock, "games_mp.log*", true},      {2 * kBlock, "games_mp.log*", true},
        {kBlock, "games_mp.log", true},       {2 * kBlock, "games_mp.log", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cut at byte " + std::to_string(c.cut) + ", entry " + c.entry +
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
        write(log.substr(0, c.cut));
        if (c.runBefore) run();
        fs::copy_file(live, home.Log("games_mp.log.1"));
        ASSERT_EQ(ftruncate(server, 0), 0);
        write(log.substr(c.cut));
        close(server);
        run();
        const DbState got = Statistics(home.Database());
        EXPECT_EQ(got, want) << Differences(got.tables, want.tables);
        EXPECT_EQ(MapKills(home.Database(), "mp_toujane"), wantToujane);
        EXPECT_EQ(MapKills(home.Database(), "mp_carentan"), wantCarentan);
    }
}

// Three pieces of a rotated log (games_mp.log.2, games_mp.log.1, games_mp.log), each cut inside a line, given to a
// new program folder: one run counts them as one run over the whole log.
TEST_F(CutLog, ThreeRotatedPiecesCountAsTheWholeLog) {
    RobustHome pieces;
    const DbState got = CountedInOneRun(pieces, ThreePieces());
    EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
    EXPECT_EQ(consoles.find("begins inside a map whose start"), std::string::npos) << consoles;
}

// A real server's log cut into three at blocks inside its maps counts the same way.
TEST_F(CutLog, ARealLogInThreeRotatedPiecesCountsAsTheWholeLog) {
    REQUIRE_SHARED_LOGS("cod2-dm-server.log");
    const std::string real = ReadFile(SharedLog("cod2-dm-server.log"));
    const size_t first = 256 * kBlock, second = 512 * kBlock;
    ASSERT_NE(real[first - 1], '\n');
    RobustHome whole, realPieces;
    const DbState realWant = WithoutNameCase(CountedInOneRun(whole, {{"games_mp.log", real}}));
    const DbState realGot = WithoutNameCase(CountedInOneRun(realPieces, {{"games_mp.log.2", real.substr(0, first)},
                                                         {"games_mp.log.1", real.substr(first, second - first)},
                                                         {"games_mp.log", real.substr(second)}}));
    EXPECT_EQ(realGot, realWant) << Differences(realGot.tables, realWant.tables);
}

// The same pieces on an FTP server, listed in the server's order.
TEST_F(CutLog, ThreeRotatedPiecesOverFtpCountAsTheWholeLog) {
    RobustHome pieces;
    FtpTestServer server{pieces.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    pieces.ReadLogsOverFtp(server, "/logs/games_mp.log*");
    const DbState got = CountedInOneRun(pieces, ThreePieces(), server.root());
    EXPECT_EQ(got, want) << Differences(got.tables, want.tables) << consoles;
}

// A piece whose piece before it is not there (games_mp.log.2 gone) begins inside a map that no log counted holds:
// the run says so, with the number of lines it does not count (status 0), and counts the rest; the log after it
// goes on from it.
TEST_F(CutLog, APieceWithoutThePieceBeforeItSaysWhatItDoesNotCount) {
    RobustHome pieces;
    const size_t cut = kBlock / 2;
    ASSERT_NE(LineAt(log, cut).find(" K;"), std::string::npos);
    CountedInOneRun(pieces, {{"games_mp.log.1", log.substr(cut, 2 * kBlock - cut)},
                             {"games_mp.log", log.substr(2 * kBlock)}});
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

} // namespace
} // namespace hm::test
