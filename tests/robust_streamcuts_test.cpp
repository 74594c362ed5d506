// A game server's log cut by the real logrotate between the program's runs (`/a`), under the rotation settings an
// admin uses: an empty piece (`ifempty`), pieces in another folder (`olddir`), two cut logs that begin with the
// same bytes, a day's log kept beside numbered pieces, a run killed on its way, a writer that opens the log by name
// for each line, and pieces compressed at the rotation (`compress`). The server is another user (nobody) writing
// through a 4 KB buffer, so a rotation cuts inside lines; each map has a killer of its own, so that a kill counted
// on another map, twice or not at all shows. Locally and over FTP, with the deletion of logs on and off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <thread>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "robust_fixture.h"
#include "support/ftpserver.h"

namespace hm::test {
namespace {

constexpr size_t kBlock = 4096;   // the game server's buffer

std::string GameTime(int seconds) {
    const std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

// The killer of a map: a player of its own.
std::string KillerOf(const std::string& map) { return "K_" + map.substr(3); }

// The kills the players made on a map, as the database counted them.
long long KillsOnMap(const std::string& database, const std::string& map) {
    RawDb db(database);
    const auto rows = db.Query("SELECT SUM(\"K" + map + "\") FROM MapPlayed");
    return rows && !rows->empty() ? std::atoll((*rows)[0][0].c_str()) : 0;
}

// The game server: through a 4 KB buffer, opening its log by name at each map and closing it at the map's end
// (BufferedWriter); or a writer that opens the log by name for each line (a relay, a script) and never buffers.
class GameServer {
public:
    GameServer(const fs::path& log, bool lineByLine) {
        if (!lineByLine) {
            buffered_ = std::make_unique<BufferedWriter>(log);
            return;
        }
        lines_ = std::make_unique<OtherUsersProcess>([log](std::string_view text) {
            for (size_t from = 0; from < text.size();) {
                const size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
                const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                const std::string_view line = text.substr(from, end - from);
                const bool written =
                    fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                if (fd >= 0) close(fd);
                if (!written) return false;
                from = end;
            }
            return true;
        });
    }
    void Open() {
        if (buffered_) buffered_->Open();
        sinceOpen = 0;
    }
    void Write(const std::string& text) {
        for (size_t at = 0; at < text.size(); at += 4000) {
            if (buffered_) buffered_->Write(text.substr(at, 4000));
            else lines_->Send(text.substr(at, 4000));
        }
        sinceOpen += text.size();
    }
    void Close() {
        if (buffered_) buffered_->Close();
    }
    bool End() { return buffered_ ? buffered_->End() : lines_->Close(); }
    size_t sinceOpen = 0;   // the bytes written since the log was opened: the buffer writes them out in blocks

private:
    std::unique_ptr<BufferedWriter> buffered_;
    std::unique_ptr<OtherUsersProcess> lines_;
};

// A case: the rotation's settings, the log entries (in the log folder), and the steps, one word each:
//   o / c       the server opens its log (a map begins) / closes it
//   S<map>      a map's start: its dashes, "InitGame:", the players joining
//   k<n>        n kills by the map's killer
//   h           a say line and a kill placed so that the buffer's next block begins with the kill's last bytes
//               ("head" and its line end): every log cut there begins with the same bytes
//   T           a kill placed so that the buffer's next block begins inside its time stamp, after "  1" of
//               "  10:00" (the rest, "0:00 K;...", looks like a whole line of its own)
//   e           the map's end ("ShutdownGame:", dashes)
//   R           the real logrotate, forced
//   D           a day's log put beside the pieces by hand (games_mp.log.20261216: a whole map of its own)
//   r           a run of the program
//   x           a run killed once it has moved the copy games_mp.log.1 aside (deletion on) or counted it (off)
struct Case {
    const char* name;
    const char* rotation;   // logrotate's settings beside copytruncate
    std::vector<std::string> entries;
    bool lineByLine;
    const char* steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kCutMap = "o Smp_harbor k20 e c r o Smp_toujane k100 R k60 r k40 e c r o Smp_carentan k10 e c";

const Case kCases[] = {
    {"an empty piece (ifempty)", "ifempty", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R r R k40 e c R r o Smp_carentan k10 e c"},
    {"an empty piece named by its day (ifempty, dateext)", "ifempty\n  dateext\n  dateformat -%Y%m%d%H%M%S",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R r R k40 e c R r o Smp_carentan k10 e c"},
    {"pieces in another folder (olddir)", "olddir old", {"games_mp.log*", "old/games_mp.log*"}, false, kCutMap},
    {"pieces in another folder read after the log (olddir), whole lines", "olddir old",
     {"games_mp.log*", "old/games_mp.log*"}, true,
     "o Smp_harbor k20 e c r o Smp_toujane k50 r k50 R k60 r k40 e c o Smp_carentan k30 R k20 r k10 e c"},
    {"a cut inside a line's time stamp", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k5 T R r k40 e c r o Smp_carentan k10 e c"},
    {"two cut logs that begin with the same bytes", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k5 h k3 R r k40 e c r o Smp_carentan k5 h k3 R r k40 e c"},
    {"a log of nothing but a cut kill line's end, counted again grown (compress)", "compress", {"games_mp.log*"},
     false, "o Smp_harbor k20 e c r o Smp_toujane k5 h R e c r o Smp_carentan k10 e c R r"},
    {"a day's log beside numbered pieces", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R k60 D r k40 e c r o Smp_carentan k10 e c"},
    {"a run killed after it moved the copy aside", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R x r k40 e c r o Smp_carentan k10 e c"},
    {"a writer that opens the log for each line", "", {"games_mp.log*"}, true,
     "o Smp_harbor k20 e c r o Smp_toujane k20 r k30 R k20 r k20 e c r o Smp_carentan k10 e c"},
    {"pieces compressed at the rotation (compress)", "compress", {"games_mp.log*"}, false, kCutMap},
};

struct StreamCuts : ::testing::TestWithParam<Case> {
    void SetUp() override {
        if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
        if (geteuid() != 0) GTEST_SKIP() << "the test needs root to write the log as another user";
        if (std::system("command -v logrotate >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "logrotate is not installed (scripts/install-deps.sh installs it)";
    }
    void RunCase(bool overFtp, bool deletes);
};

// One case, once: every kill counted once, on its own map, and every run but the killed one ends with status 0.
void StreamCuts::RunCase(bool overFtp, bool deletes) {
    const Case& c = GetParam();
    RobustHome home;
    std::unique_ptr<FtpTestServer> ftp;
    if (overFtp) {
        ftp = std::make_unique<FtpTestServer>(home.dir / "ftp");
        if (!ftp->running()) GTEST_SKIP() << "no FTP server: " << ftp->whyNot();
    }
    home.settings[{"OutputOptions", "NoHTML"}] = "1";
    home.settings[{"LogFile", "DelCheck"}] = deletes ? "1" : "0";
    const fs::path folder = overFtp ? ftp->root() / "logs" : home.dir / "logs";
    fs::remove_all(folder);
    GiveToNobody(folder, home.dir.path());
    GiveToNobody(folder / "old", home.dir.path());
    std::string entries;
    for (const std::string& e : c.entries) entries += (overFtp ? "/logs/" : folder.string() + "/") + e + ";";
    if (overFtp) home.ReadLogsOverFtp(*ftp, entries.substr(0, entries.size() - 1));
    else home.settings[{"LogFile", "AllLogFiles"}] = entries;
    home.Write();
    const fs::path log = folder / "games_mp.log";
    WriteFile(home.dir / "rotate.conf", log.string() + " {\n  copytruncate\n  rotate 20\n  missingok\n  " +
                                            c.rotation + "\n}\n");

    std::string said;
    const auto run = [&](const std::string& why) {
        const RunEnd end = WaitChild(SpawnUnattended(home.Path(), WithoutLeaseRight));
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << home.Console();
        said += home.Console();
    };
    const auto killedRun = [&] {
        const pid_t pid = SpawnUnattended(home.Path(), WithoutLeaseRight);
        const std::string at = deletes   ? "games_mp.log.1 to "
                               : overFtp ? "Downloading log file games_mp.log\r\n"
                                         : "splitting games_mp.log\r\n";
        EXPECT_TRUE(WaitForConsole(home.Path(), at, pid, std::chrono::seconds(120))) << home.Console();
        kill(pid, SIGKILL);
        WaitChild(pid);
        said += home.Console();
    };
    GameServer server(log, c.lineByLine);
    std::map<std::string, long long> onMap, byKiller;   // the kills written
    std::string map;
    int t = 0;
    std::time_t rotated = 0;
    const auto kill = [&] {
        ++onMap[map];
        ++byKiller[KillerOf(map)];
        return "  " + GameTime(++t) + " K;2222;1;;Bob;1111;0;;" + KillerOf(map) +
               ";kar98k_mp;135;MOD_RIFLE_BULLET;head\n";
    };
    std::istringstream steps(std::string(c.steps) + " o Smp_burgundy e c r r r");
    for (std::string step; steps >> step;) {
        SCOPED_TRACE(step);
        const std::string arg = step.substr(1);
        switch (step[0]) {
        case 'o': server.Open(); break;
        case 'c': server.Close(); break;
        case 'S':
            map = arg;
            ++t;
            server.Write("  " + GameTime(t) + " " + std::string(60, '-') + "\n" + InitGameLine(GameTime(t), map) +
                         "  " + GameTime(t) + " J;2222;1;Bob\n  " + GameTime(t) + " J;1111;0;" + KillerOf(map) +
                         "\n");
            break;
        case 'k':
            for (int n = std::stoi(arg); n > 0; --n) server.Write(kill());
            break;
        case 'h': {
            const std::string line = kill();
            const size_t boundary = ((server.sinceOpen + line.size() + 100) / kBlock + 1) * kBlock;
            const std::string head = "  " + GameTime(t) + " say;2222;1;Bob;";
            const size_t pad = boundary - server.sinceOpen - (line.size() - 5);
            server.Write(head + std::string(pad - head.size() - 1, 'x') + "\n" + line);
            break;
        }
        case 'T': {
            t = std::max(t, 599);
            const std::string line = kill();
            const size_t boundary = ((server.sinceOpen + 100) / kBlock + 1) * kBlock;
            const std::string head = "  " + GameTime(t) + " say;2222;1;Bob;";
            server.Write(head + std::string(boundary - server.sinceOpen - 3 - head.size() - 1, 'x') + "\n" + line);
            break;
        }
        case 'e':
            ++t;
            server.Write("  " + GameTime(t) + " ShutdownGame:\n  " + GameTime(t) + " " + std::string(60, '-') +
                         "\n");
            break;
        case 'R': {
            // A piece named by the time of its rotation takes a second of its own.
            while (std::time(nullptr) == rotated) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            rotated = std::time(nullptr);
            const std::string command = "logrotate -f -s '" + (home.dir / "rotate.state").string() + "' '" +
                                        (home.dir / "rotate.conf").string() + "' >'" +
                                        (home.dir / "rotate.out").string() + "' 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(home.dir / "rotate.out");
            break;
        }
        case 'D':
            WriteFile(folder / "games_mp.log.20261216",
                      InitGameLine("0:00", "mp_dawnville") +
                          KillLine("0:01", "2222", "Bob", "1111", "K_dawnville", "kar98k_mp", "head") +
                          KillLine("0:02", "2222", "Bob", "1111", "K_dawnville", "kar98k_mp", "head") +
                          "  0:03 ShutdownGame:\n");
            onMap["mp_dawnville"] += 2;
            byKiller["K_dawnville"] += 2;
            break;
        case 'r': run("run at step " + std::to_string(static_cast<long>(steps.tellg()))); break;
        case 'x': killedRun(); break;
        default: FAIL() << "no step " << step;
        }
    }
    EXPECT_TRUE(server.End());
    const auto players = PlayerCounts(home.Database());
    for (const auto& [m, kills] : onMap) EXPECT_EQ(KillsOnMap(home.Database(), m), kills) << m;
    for (const auto& [killer, kills] : byKiller) {
        const auto it = players.find(killer);
        EXPECT_EQ(it == players.end() ? 0 : it->second.first, kills) << killer;
    }
    // Every map's start was counted: no log is said to begin inside a map whose start is not known, and no
    // compressed piece is read as text.
    EXPECT_EQ(said.find("begins inside a map whose start"), std::string::npos);
    if (HasFailure()) std::printf("What the runs said:\n%s\n", said.c_str());
}

TEST_P(StreamCuts, EveryKillCountsOnceOnItsOwnMap) {
    for (const bool overFtp : {false, true})
        for (const bool deletes : {true, false}) {
            SCOPED_TRACE(std::string(overFtp ? "over FTP" : "locally") +
                         (deletes ? ", deletion on" : ", deletion off"));
            RunCase(overFtp, deletes);
            if (IsSkipped()) return;
        }
}

INSTANTIATE_TEST_SUITE_P(Rotations, StreamCuts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name.substr(0, 40) + std::to_string(info.index);
                         });

} // namespace
} // namespace hm::test
