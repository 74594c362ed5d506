// The deletion of a live game server's log (DelCheck ticked), by the program itself (`/a`), runs after runs: a
// server that holds its log open until its next map and writes kills between and after the runs (the log switch
// off; ticked with a console that never answers; a log the system cannot say who writes); a round written while
// the log is being deleted (the deletion slowed down by strace), by a writer that holds the log and by one that
// opens it for each write; the same over FTP, a round written right after a download of the log; and a temporary
// database without archive copies whose pages cannot go live. Every kill written is counted once, and no log and no
// moved file is left once nobody writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/movedlogs.h"
#include "base/logmove.h"
#include "compile_fixture.h"
#include "rcon_peer.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

// Kill lines of one moment: Alice kills Bob.
std::string Kills(const std::string& time, int kills) {
    std::string lines;
    for (int i = 0; i < kills; ++i) lines += KillLine(time, "2222", "Bob", "1111", "Alice", "kar98k_mp", "head");
    return lines;
}
// A round of the game server's log: its "InitGame:" line and its kills.
std::string Round(const std::string& time, int kills) { return InitGameLine(time, "mp_toujane") + Kills(time, kills); }

// A game server's log as the server writes it: opened once and held open, written to at its end.
class HeldLog {
public:
    explicit HeldLog(const fs::path& log) : fd_(open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
        EXPECT_GE(fd_, 0) << log;
    }
    ~HeldLog() { Close(); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;
    void Write(const std::string& text) {
        EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A game server's log written by a process of another user: it opens the log once, holds it, and writes each text
// the test hands it (Write returns once it is written); Close ends it.
class OtherUsersWriter {
public:
    static constexpr uid_t kNobody = OtherUsersProcess::kNobody;
    explicit OtherUsersWriter(const fs::path& log)
        : process_(
              [log, fd = -1](std::string_view text) mutable {
                  if (fd < 0) fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                  return fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
              }) {}
    void Write(const std::string& text) { process_.Send(text); }
    bool Close() { return process_.Close(); }

private:
    OtherUsersProcess process_;
};

// A text as a JSON string.
std::string Json(const std::string& text) {
    std::string r = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') r += '\\';
        r += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return r + "\"";
}

// A program folder whose profile deletes every counted log of logs/ (no pages: quick runs).
struct LiveLog : ::testing::Test {
    RobustHome h;
    std::function<bool()> inChild;

    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        h.settings[{"LogFile", "DelCheck"}] = "1";
        h.settings[{"OutputOptions", "NoHTML"}] = "1";
    }
    fs::path Log() { return h.Log("games_mp.log"); }
    // No log, no record of moved logs, a new database.
    void StartAfresh() {
        fs::remove_all(h.dir / "logs");
        fs::create_directories(h.dir / "logs");
        fs::remove(h.dir / kMovedLogsFile);
        fs::remove(h.Database());
        h.Write();
    }
    void Run(const std::string& why) {
        const RunEnd end = WaitChild(SpawnUnattended(h.Path(), inChild));
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << h.Console();
    }
    // Runs until the log folder is empty (at most `runs` runs).
    void RunUntilNoLogIsLeft(int runs = 3) {
        for (int run = 0; run < runs && !JobSetup::Files(h.dir / "logs").empty(); ++run)
            Run("a run after the last write");
    }
    // Starts afresh with the game server's log where the program cannot see who writes it: over FTP, or a local log
    // of another user, the program without the right to lease it. False (said) when the FTP server is missing.
    bool LogNobodyCanSee(bool overFtp, const FtpTestServer& ftp, fs::path& log) {
        if (overFtp && !ftp.running()) {
            std::printf("[ skipped  ] over FTP: %s\n", ftp.whyNot().c_str());
            return false;
        }
        log = Log();
        if (overFtp) {
            h.ReadLogsOverFtp(ftp, "/logs/*.log");
            log = ftp.root() / "logs" / "games_mp.log";
        }
        StartAfresh();
        inChild = WithoutLeaseRight;
        return true;
    }
    // Runs `body` for each such log (LogNobodyCanSee): a local log of another user, then one over FTP.
    void ForEachLogNobodyCanSee(const FtpTestServer& ftp, const std::function<void(const fs::path& log)>& body) {
        for (const bool overFtp : {false, true}) {
            SCOPED_TRACE(overFtp ? "over FTP" : "a local log of another user");
            fs::path log;
            if (LogNobodyCanSee(overFtp, ftp, log)) body(log);
        }
    }
    long long Alice() { return PlayerCounts(h.Database())["Alice"].first; }
    // Every kill counted once; no log, no moved file (in logs/, or the folder given) and no line of one left, but
    // with `nextMap` the log of the map the server began last (no kill in it), where nothing can show it closed.
    void ExpectEverythingCountedAndNothingLeft(long long kills, const fs::path& folder = {}, bool nextMap = false) {
        EXPECT_EQ(Alice(), kills) << h.Console() << h.Warnings();
        const fs::path where = folder.empty() ? h.dir / "logs" : folder;
        const std::vector<std::string> left = JobSetup::Files(where);
        EXPECT_LE(left.size(), nextMap ? 1u : 0u) << h.Console();
        for (const std::string& name : left)
            EXPECT_EQ(ReadFile(where / name).find("K;"), std::string::npos) << name << " is left\n" << h.Console();
        size_t noted = 0;
        for (const std::string& line : SplitListLines(ReadFile(h.dir / kMovedLogsFile)))
            noted += !line.empty() && line[0] != '#';
        EXPECT_LE(noted, left.size());
    }
};

// A server that holds its log open writes kills between and after the runs, closes it at last with its map's end
// and begins its next map's log: nothing it wrote is lost. The log is moved aside and kept while it is written
// (each run counts what was added), and deleted once nobody writes it: at once where the system says so, once the
// next map's log holds lines where it does not (that log is then left, for the map after it).
TEST_F(LiveLog, AServerThatHoldsItsLogLosesNoKill) {
    UdpEndpoint silentConsole;   // takes the commands, never answers (a firewall, a wrong port)
    const struct Case {
        const char* name;
        bool switchTicked;
        bool cannotTell;   // another user's log, and no right to lease it
    } cases[] = {{"the switch off", false, false},
                 {"the switch ticked, a console that never answers", true, false},
                 {"the system cannot say who writes the log", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cannotTell && geteuid() != 0) {
            std::printf("[ skipped  ] %s: the test needs root to give the log to another user\n", c.name);
            continue;
        }
        h.settings[{"GameServer", "GameServerRunning"}] = c.switchTicked ? "True" : "False";
        h.settings[{"GameServer", "OnlineAdress"}] = "127.0.0.1";
        h.settings[{"GameServer", "OnlinePort"}] = std::to_string(silentConsole.port());
        h.settings[{"GameServer", "Rcon"}] = ScrambledPassword("rc0n");
        StartAfresh();
        inChild = c.cannotTell ? WithoutLeaseRight : std::function<bool()>();
        HeldLog server(Log());
        if (c.cannotTell) {
            ASSERT_EQ(chown(Log().c_str(), 65534, 65534), 0);
        }
        server.Write(Round("0:00", 3));
        Run("the first run");
        EXPECT_FALSE(fs::exists(Log()));
        const fs::path moved = h.dir / "logs" / MovedLogName("games_mp.log", 1);
        EXPECT_TRUE(fs::exists(moved));
        EXPECT_NE(h.Warnings().find(c.cannotTell ? "The program cannot see whether the game server still writes the "
                                                   "log games_mp.log (the system does not say for this file)"
                                                 : "The log games_mp.log is still open for writing"),
                  std::string::npos)
            << h.Warnings();
        EXPECT_EQ(Alice(), 3);
        server.Write(Kills("0:30", 2));
        Run("a run after two kills");
        EXPECT_EQ(Alice(), 5);
        server.Write(Round("1:00", 4));
        Run("a run after a round");
        EXPECT_EQ(Alice(), 9);
        server.Write(Kills("1:30", 1) + MapEndLines("1:40"));
        server.Close();
        ASSERT_TRUE(AppendFileBytes(Log(), Round("2:00", 0)));   // its next map
        RunUntilNoLogIsLeft();
        ExpectEverythingCountedAndNothingLeft(10, {}, c.cannotTell);
    }
}

// Where the program cannot see who writes the log (a log of the game server's own user, the program without the
// right to lease it; or over FTP), a server that holds its log and writes nothing through more than a run interval
// (an empty server) keeps its moved log: nothing is deleted without the game server's next log, so every kill
// written after a quiet spell is counted, and once the server has ended its map and begun the next one, only the
// next map's log is left.
TEST_F(LiveLog, AQuietSpellOfAServerNobodyCanSeeLosesNoKill) {
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to write the log as another user";
    FtpTestServer ftp{h.dir / "ftp"};
    ForEachLogNobodyCanSee(ftp, [&](const fs::path& log) {
        fs::create_directories(log.parent_path());
        WriteFile(log, "");
        ASSERT_EQ(chown(log.c_str(), OtherUsersWriter::kNobody, OtherUsersWriter::kNobody), 0);
        OtherUsersWriter server(log);
        server.Write(Round("0:00", 4));
        for (int kills = 4; kills < 16; kills += 4) {
            Run("a run while the server writes");
            Run("a run in a quiet spell");   // nothing written since the run before
            server.Write(Kills("0:" + std::to_string(10 + kills), 4));
        }
        Run("a run after the last kills");
        EXPECT_NE(h.Warnings().find("The program cannot see whether the game server still writes the log"),
                  std::string::npos)
            << h.Warnings();
        server.Write(MapEndLines("0:40"));
        EXPECT_TRUE(server.Close());
        ASSERT_TRUE(AppendFileBytes(log, Round("1:00", 0)));   // its next map
        for (int run = 0; run < 3; ++run) Run("a run after the map's end");
        ExpectEverythingCountedAndNothingLeft(16, log.parent_path(), true);
    });
}

// A game server at its default log sync (a 4 KB buffer, the log opened by name at each map and closed after the
// map's closing lines), of another user, locally and over FTP, counted by a run every few moments. The file ends
// with the closing lines of a map while the server already holds it again for its next map, whose lines are still
// in the buffer; the admin makes an empty file under the log's name while the server holds the moved log: neither
// is taken for the server's close, so every kill is counted once, and a moved log goes once the next map's log holds
// bytes: only the last map's log is left.
TEST_F(LiveLog, AServerThatBuffersItsLogLosesNoKill) {
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to write the log as another user";
    FtpTestServer ftp{h.dir / "ftp"};
    ForEachLogNobodyCanSee(ftp, [&](const fs::path& log) {
        GiveToNobody(log.parent_path(), h.dir.path());
        BufferedWriter server(log);
        long long kills = 0;
        const auto map = [&](const std::string& time, int n) {
            server.Open();
            server.Write(Round(time, n));
            kills += n;
        };
        const auto endMap = [&](const std::string& time) {
            server.Write(MapEndLines(time));
            server.Close();
        };
        map("0:00", 3);
        endMap("0:30");
        map("1:00", 4);   // the same file again, the lines in the buffer
        Run("a run while the next map is in the buffer");
        WriteFile(log, "");   // made ahead by the admin, with the server's owner
        ASSERT_EQ(chown(log.c_str(), OtherUsersProcess::kNobody, OtherUsersProcess::kNobody), 0);
        Run("a run after the empty file was made");
        Run("a run with nothing new");
        server.Write(Kills("1:30", 2));
        kills += 2;
        endMap("1:40");
        map("2:00", 5);   // into the file made ahead
        Run("a run while that map is in the buffer");
        endMap("2:30");
        map("3:00", 1);
        Run("a run after the map's end");
        for (int piece = 0; piece < 3; ++piece) {   // past the buffer: pieces cut inside lines
            server.Write(Kills("3:" + std::to_string(10 + piece), 30));
            kills += 30;
            Run("a run after a piece");
        }
        endMap("3:40");
        map("4:00", 0);   // a map without kills, whole
        endMap("4:10");
        for (int run = 0; run < 3; ++run) Run("a run after the last map");
        EXPECT_TRUE(server.End());
        ExpectEverythingCountedAndNothingLeft(kills, log.parent_path(), true);
    });
}

// A round written while the log is deleted (each deletion of a file slowed down by 300 ms): by a writer that holds
// the log open, and by one that opens it for each write (its round then starts a new log, counted by the next run).
TEST_F(LiveLog, ARoundWrittenWhileTheLogIsDeletedIsCounted) {
    const char* const strace = "/usr/bin/strace";
    if (access(strace, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (Debian package strace, which scripts/install-deps.sh installs): "
                        "the deletion cannot be slowed down";
    const std::vector<std::string> slowDeletions = {strace, "-f", "-qq", "-o", "/dev/null", "-e",
                                                    "trace=unlink,unlinkat", "-e",
                                                    "inject=unlink,unlinkat:delay_enter=300000"};
    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "a writer that holds the log" : "a writer that opens the log for each write");
        StartAfresh();
        std::optional<HeldLog> server;
        if (holds) server.emplace(Log());
        const auto write = [&](const std::string& text) {
            if (server) server->Write(text);
            else ASSERT_TRUE(AppendFileBytes(Log(), text));
        };
        write(Round("0:00", 3));
        const pid_t run = SpawnUnattended(h.Path(), {}, "", slowDeletions);
        (void)WaitForConsole(h.Path(), "Deleting log games_mp.log", run);   // or the run ended without
        write(Round("1:00", 4));
        const RunEnd end = WaitChild(run);
        EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
        if (server) server->Close();
        RunUntilNoLogIsLeft();
        ExpectEverythingCountedAndNothingLeft(7);
    }
}

// Over FTP the program cannot see who writes a log: it is moved aside (RNFR, RNTO), fetched once more, and
// deleted once the server's next log under its name holds bytes. A round and the map's end the server writes right
// after a download of the log (the second: the check after the move) are counted by the next run; the log is
// deleted once the next map's log is there and it has stayed unchanged through a run.
TEST_F(LiveLog, ARoundWrittenRightAfterAnFtpDownloadIsCounted) {
    FtpTestServer server{h.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    h.ReadLogsOverFtp(server, "/logs/*.log");
    h.Write();
    const fs::path logs = server.root() / "logs";
    WriteFile(logs / "games_mp.log", Round("0:00", 3));
    server.SetControl("append_after_retr",
                      "{\"nth\": 2, \"data\": " + Json(Round("1:00", 4) + MapEndLines("1:30")) + "}");
    Run("run 1");
    WriteFile(logs / "games_mp.log", Round("2:00", 0));   // the next map
    for (int run = 2; run <= 4; ++run) Run("run " + std::to_string(run));
    ExpectEverythingCountedAndNothingLeft(7, logs, true);
    EXPECT_EQ(server.CountCommands("RNTO"), 2);
}

// The server renames the log but the connection drops before its reply: the program asks the server whether the
// moved file is there before it lets the record of it go, so the moved file is not left behind unknown (hidden
// from every listing), and what the server writes into it after the run is counted.
TEST_F(LiveLog, AnFtpRenameWhoseReplyIsLostLeavesNoMovedLogUnknown) {
    FtpTestServer server{h.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    h.ReadLogsOverFtp(server, "/logs/*.log");
    h.Write();
    const fs::path logs = server.root() / "logs";
    WriteFile(logs / "games_mp.log", Round("0:00", 3));
    server.SetControl("lose_reply", "{\"RNTO\": 1}");
    const RunEnd end = WaitChild(SpawnUnattended(h.Path(), inChild));
    EXPECT_TRUE(end.exited) << end.Describe() << "\n" << h.Console();
    const std::vector<std::string> left = JobSetup::Files(logs);
    ASSERT_EQ(left.size(), 1u) << h.Console();
    ASSERT_TRUE(IsMovedLogName(left[0])) << left[0];
    // The server writes on, ends its map and begins the next one.
    std::ofstream(logs / left[0], std::ios::app | std::ios::binary) << Kills("1:00", 4) + MapEndLines("1:30");
    WriteFile(logs / "games_mp.log", Round("2:00", 0));
    for (int run = 2; run <= 5; ++run) Run("run " + std::to_string(run));
    ExpectEverythingCountedAndNothingLeft(7, logs, true);
}

// A temporary database without archive copies: the log is deleted only once the pages counted from it are live.
// Its pages cannot go live (the output folder is full): it stays, and the next run, with room again, counts it
// again, publishes its pages and deletes it.
TEST_F(LiveLog, ATemporaryDatabaseKeepsTheLogUntilItsPagesAreLive) {
    const std::string site = h.Site();
    if (!CanMountSmallDisk(site)) GTEST_SKIP() << "no mount namespace here (needs root with CAP_SYS_ADMIN)";
    h.settings[{"Database", "optUseTempDb"}] = "True";
    h.settings[{"OutputOptions", "NoHTML"}] = "0";
    h.Write();
    std::string log = InitGameLine("0:00", "mp_toujane");
    for (int p = 0; p < 60; ++p)
        log += KillLine("0:05", std::to_string(10000 + p), "Victim" + std::to_string(p), "1111", "Alice", "kar98k_mp",
                        "head");
    WriteFile(Log(), log);
    RunEnd end = WaitChild(SpawnUnattended(h.Path(), [&] { return MountSmallDisk(site); }));
    EXPECT_TRUE(end.exited && end.status == 1) << end.Describe() << "\n" << h.Console();
    EXPECT_NE(h.Console().find("Moving files : FAILED"), std::string::npos) << h.Console();
    EXPECT_NE(h.Warnings().find("The pages counted from the log games_mp.log did not go live, so it is not deleted "
                                ": the next job counts it again"),
              std::string::npos)
        << h.Warnings();
    EXPECT_EQ(ReadFile(Log()), log);
    EXPECT_TRUE(JobSetup::Files(site).empty());

    end = RunUnattended(h.Path());
    EXPECT_TRUE(end.exited && end.status == 0) << end.Describe() << "\n" << h.Console();
    const std::vector<std::string> pages = JobSetup::Files(site);
    EXPECT_NE(std::find(pages.begin(), pages.end(), "index.html"), pages.end()) << h.Console();
    EXPECT_FALSE(fs::exists(Log())) << h.Console();
    EXPECT_TRUE(JobSetup::Files(h.dir / "logs").empty());
}

} // namespace
} // namespace hm::test
