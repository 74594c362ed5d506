// The deletion of a live game server's log (DelCheck ticked), by the program itself (`/a`), runs after runs: a
// server that holds its log open until its next map and writes kills between and after the runs (the log switch
// off; ticked with a console that never answers; a log the system cannot say who writes); a round written while
// the log is being deleted (the deletion slowed down by strace), by a writer that holds the log and by one that
// opens it for each write; the same over FTP, a round written right after a download of the log; and a temporary
// database without archive copies whose pages cannot go live. Every kill written is counted once, and no log and no
// moved file is left once nobody writes it.
#include <fcntl.h>
#include <grp.h>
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

// A game server's log written by a process of another user (nobody): it opens the log once, holds it, and
// writes each text the test hands it, when the test says so (Write returns once it is written); Close ends it.
class OtherUsersWriter {
public:
    explicit OtherUsersWriter(const fs::path& log) {
        int toChild[2], toParent[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(toParent, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(toParent[0]);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
            const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) _exit(91);
            char buffer[4096];
            for (ssize_t n; (n = read(toChild[0], buffer, sizeof buffer)) > 0;) {
                if (write(fd, buffer, static_cast<size_t>(n)) != n) _exit(92);
                if (write(toParent[1], "k", 1) != 1) _exit(93);
            }
            close(fd);
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        in_ = toChild[1];
        done_ = toParent[0];
    }
    ~OtherUsersWriter() { Close(); }
    OtherUsersWriter(const OtherUsersWriter&) = delete;
    OtherUsersWriter& operator=(const OtherUsersWriter&) = delete;
    static constexpr uid_t kNobody = 65534;

    // One text of at most 4 KB: written once the call returns.
    void Write(const std::string& text) {
        ASSERT_LE(text.size(), 4096u);
        ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        char ack = 0;
        ASSERT_EQ(read(done_, &ack, 1), 1) << "the writer ended";
    }
    // The writer closes the log and ends; true when it wrote everything.
    bool Close() {
        if (pid_ <= 0) return false;
        close(in_);
        close(done_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, done_ = -1;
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
    long long Alice() { return PlayerCounts(h.Database())["Alice"].first; }
    // Every kill counted once; no log, no moved file (in logs/, or the folder given) and no line of one left.
    void ExpectEverythingCountedAndNothingLeft(long long kills, const fs::path& folder = {}) {
        EXPECT_EQ(Alice(), kills) << h.Console() << h.Warnings();
        EXPECT_TRUE(JobSetup::Files(folder.empty() ? h.dir / "logs" : folder).empty()) << h.Console();
        std::string noted;
        for (const std::string& line : SplitListLines(ReadFile(h.dir / kMovedLogsFile)))
            if (!line.empty() && line[0] != '#') noted += line + "\n";
        EXPECT_EQ(noted, "");
    }
};

// A server that holds its log open writes kills between and after the runs, and closes it at last with its map's
// end: nothing it wrote is lost. The log is moved aside and kept while it is written (each run counts what was
// added), and deleted once nobody writes it: at once where the system says so, once it ends with the lines of its
// map's end where it does not.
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
        RunUntilNoLogIsLeft();
        ExpectEverythingCountedAndNothingLeft(10);
    }
}

// Where the program cannot see who writes the log (a log of the game server's own user, the program without the
// right to lease it; or over FTP), a server that holds its log and writes nothing through more than a run interval
// (an empty server) keeps its moved log: nothing is deleted without the game's own lines, so every kill written
// after a quiet spell is counted, and once the server has ended its map and closed the log, nothing is left.
TEST_F(LiveLog, AQuietSpellOfAServerNobodyCanSeeLosesNoKill) {
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to write the log as another user";
    FtpTestServer ftp{h.dir / "ftp"};
    for (const bool overFtp : {false, true}) {
        SCOPED_TRACE(overFtp ? "over FTP" : "a local log of another user");
        if (overFtp && !ftp.running()) {
            std::printf("[ skipped  ] over FTP: %s\n", ftp.whyNot().c_str());
            continue;
        }
        fs::path log = Log();
        if (overFtp) {
            h.ReadLogsOverFtp(ftp, "/logs/*.log");
            log = ftp.root() / "logs" / "games_mp.log";
        }
        StartAfresh();
        inChild = WithoutLeaseRight;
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
        for (int run = 0; run < 3 && !JobSetup::Files(log.parent_path()).empty(); ++run)
            Run("a run after the map's end");
        ExpectEverythingCountedAndNothingLeft(16, log.parent_path());
    }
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
// deleted once it ends with the lines of its map's end. A round and the map's end the server writes right after a
// download of the log (the second: the check after the move) are counted by the next run, which deletes it.
TEST_F(LiveLog, ARoundWrittenRightAfterAnFtpDownloadIsCounted) {
    FtpTestServer server{h.dir / "ftp"};
    REQUIRE_FTP_SERVER(server);
    h.ReadLogsOverFtp(server, "/logs/*.log");
    h.Write();
    const fs::path logs = server.root() / "logs";
    WriteFile(logs / "games_mp.log", Round("0:00", 3));
    server.SetControl("append_after_retr",
                      "{\"nth\": 2, \"data\": " + Json(Round("1:00", 4) + MapEndLines("1:30")) + "}");
    for (int run = 0; run < 4 && !JobSetup::Files(logs).empty(); ++run) Run("run " + std::to_string(run + 1));
    EXPECT_TRUE(JobSetup::Files(logs).empty()) << h.Console();
    EXPECT_EQ(Alice(), 7) << h.Console();
    EXPECT_EQ(server.CountCommands("RNTO"), 1);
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
    // The server writes on, and ends its map.
    std::ofstream(logs / left[0], std::ios::app | std::ios::binary) << Kills("1:00", 4) + MapEndLines("1:30");
    for (int run = 0; run < 4 && !JobSetup::Files(logs).empty(); ++run) Run("run " + std::to_string(run + 2));
    EXPECT_TRUE(JobSetup::Files(logs).empty()) << h.Console();
    EXPECT_EQ(Alice(), 7) << h.Console();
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
