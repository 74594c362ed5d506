// A game server's log cut by the real logrotate between the program's runs (`/a`), under the rotation settings an admin
// uses: an empty piece (`ifempty`), pieces in another folder (`olddir`), two cut logs that begin with the same bytes, a
// day's log kept beside numbered pieces, a run killed on its way, a writer that opens the log by name for each line,
// pieces compressed at the rotation (`compress`), more rotations than the rotation keeps (after a log the program moved
// aside while the server still wrote its map into it), a server restart, two servers whose logs have one name (each
// with its pieces in old/ beside it), a clock set back across dated pieces, the record of the streams removed, pieces
// inside one line. The server is another user (nobody) writing through a 4 KB buffer, so a rotation cuts inside lines,
// or a writer of whole lines; each map has a killer of its own, so that a kill counted on another map, twice or not at
// all shows. Locally and over FTP, with the deletion of logs on and off. Where the rotation removes bytes before a run
// reads them, they are counted on no map, and the loss is said (on the console and in Warnings.txt), not at every run.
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

// How many times a text holds another.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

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
//   s           a say line (no kill)
//   b           a say line that ends where the buffer's block ends: the next block, and a log cut there, begins
//               with a whole line
//   0           the server restarts: its time stamps begin again at 0:00
//   P           a line of dashes placed so that the buffer's next block ends inside the next map's "InitGame:" line
//   L           a say line three blocks long, with a rotation after each of the first two blocks inside it (the
//               second piece holds nothing but a part of that line)
//   W           the clock set back across a dated rotation: the newest dated piece takes the oldest day
//   X           the record of the streams removed
//   A / B       the steps after it go to the server of a/games_mp.log / of b/games_mp.log: two servers whose logs
//               have the same name in two folders (a case without B has one server, its log games_mp.log)
struct Case {
    const char* name;
    const char* rotation;   // logrotate's settings beside copytruncate
    std::vector<std::string> entries;
    bool lineByLine;
    const char* steps;
    // The rotation removes bytes before a run reads them (each map's kills then at most): 1 always, 2 with the
    // deletion of logs on only (with it off, the pieces still there are read again).
    int loses = 0;
    // A text the runs say with the deletion of logs on, and not with it off (nullptr: none).
    const char* saidWhenDeleting = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kCutMap = "o Smp_harbor k20 e c r o Smp_toujane k100 R k60 r k40 e c r o Smp_carentan k10 e c";

const Case kCases[] = {
    // With deletion on, the piece the run read is gone when the next run finds two new ones: whether the rotation
    // removed one between cannot be told, so the rest of the map is counted on no map, said.
    {"an empty piece (ifempty)", "ifempty", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R r R k40 e c R r o Smp_carentan k10 e c", 2},
    {"an empty piece named by its day (ifempty, dateext)", "ifempty\n  dateext\n  dateformat -%Y%m%d%H%M%S",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R r R k40 e c R r o Smp_carentan k10 e c", 2},
    {"pieces in another folder (olddir)", "olddir old", {"games_mp.log*", "old/games_mp.log*"}, false, kCutMap},
    // With deletion on, a run moves the log aside inside a map, and the writer's next line begins a new log: the
    // first piece of that one, read by the next run, comes right after the moved log only if the rotation removed
    // none between, which nothing at hand tells (a listing of one piece, never more): it is counted from its first
    // "InitGame:", said (here and in the next two cases).
    {"pieces in another folder read after the log (olddir), whole lines", "olddir old",
     {"games_mp.log*", "old/games_mp.log*"}, true,
     "o Smp_harbor k20 e c r o Smp_toujane k50 r k50 R k60 r k40 e c o Smp_carentan k30 R k20 r k10 e c", 2},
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
     "o Smp_harbor k20 e c r o Smp_toujane k20 r k30 R k20 r k20 e c r o Smp_carentan k10 e c", 2},
    // The same with more rotations than kept: the first pieces of the log begun after the move (the rest of
    // mp_toujane, mp_carentan's start) were removed unread; the piece left begins inside mp_carentan and is counted
    // from its first "InitGame:", said, never on mp_toujane.
    {"a writer that opens the log for each line, then more rotations than kept", "rotate 1", {"games_mp.log*"}, true,
     "o Smp_harbor k20 e c r o Smp_toujane k20 r k30 e c o Smp_carentan k20 R k20 R k20 e c r "
     "o Smp_dawnville k10 e c r",
     1},
    {"pieces compressed at the rotation (compress)", "compress", {"games_mp.log*"}, false, kCutMap},
    {"a log without a kill line counted again at every run, whole lines", "", {"games_mp.log*"}, true,
     "o Smp_harbor k20 e c r o Smp_toujane k10 R s r R k10 e c o Smp_carentan k10 r R k10 r k5 e c r"},
    // A piece of nothing but a map's start (no kill line: the record of counted logs does not know it) is read
    // again at every run, after which the pieces of that map and of the next one are read again too: the log
    // itself, which begins inside mp_carentan, goes on with mp_carentan's round, never with mp_toujane's start.
    // With deletion on, each run deletes the piece it read while the log itself is still empty: the next run cannot
    // tell whether the rotation removed pieces since, and its new piece is counted from its first "InitGame:", said.
    {"a map's start without a kill line read again before the next map's pieces, whole lines", "", {"games_mp.log*"},
     true, "o Smp_harbor k20 e c R r o Smp_toujane R r k10 R r e c o Smp_carentan k10 R r k10 R r k5 e c r", 2},
    {"more rotations than kept, then a server restart", "rotate 1", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k40 R k40 R k40 e c 0 o Smp_carentan k20 R r k10 e c r", 1},
    {"a piece without its map's start read with a log after a server restart", "rotate 1", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k60 R k60 R k30 c 0 o Smp_carentan k20 r k10 e c r", 1},
    {"the clock set back across a dated rotation", "dateext\n  dateformat -%Y%m%d%H%M%S", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k50 R r k50 e c o Smp_carentan k60 R W k40 r k10 e c r"},
    // Both pieces unread when the clock is set back: the newest (mp_toujane's end, mp_carentan's start) is read
    // first, and begins inside a map whose start is in the piece read after it: its mp_toujane lines are lost, said;
    // the log itself goes on with the newest piece's round, mp_carentan's, not with the piece read just before it.
    {"the clock set back across a dated rotation, both pieces new", "dateext\n  dateformat -%Y%m%d%H%M%S",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 R k50 e c o Smp_carentan k60 R W k80 r k10 e c r", 1},
    {"the record of the streams removed", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k60 R r k60 X r k40 e c r o Smp_carentan k10 e c", 2},
    {"a piece inside one line", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k10 L r k40 e c r o Smp_carentan k10 e c"},
    {"the stream's first line cut", "", {"games_mp.log*"}, false,
     "o P Smp_harbor R k100 r k40 e c r o Smp_carentan k10 e c"},
    {"a moved log written to its map's end, the next log's first piece removed unread", "rotate 1",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 r k30 e c o Smp_carentan k20 b k20 R k60 R k10 e c r", 1},
    {"a moved log read to its map's end, the next log's first pieces removed unread (rotate 0)", "rotate 0",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k100 r k30 e c r o Smp_carentan k80 R k20 b k20 R k10 e c r", 1},
    {"a cut log of nothing but a kill line's end and its map's end, then more rotations than kept", "rotate 1",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k5 h R e c r o Smp_carentan k20 b k20 R k60 R k10 e c r", 1},
    {"two servers' logs of one name, pieces in old/ beside each (olddir)", "olddir old",
     {"a/games_mp.log*", "a/old/games_mp.log*", "b/games_mp.log*", "b/old/games_mp.log*"}, false,
     "A o Smp_harbor k20 e c B o Smp_toujane k20 e c r A o Smp_carentan k100 R k60 B o Smp_dawnville k100 R k60 "
     "A R k40 e c B R k40 e c r A o Smp_brecourt k30 R k10 e c B o Smp_matmata k30 R k10 e c r", 2,
     // With the deletion on, each log is moved aside before a rotation copies it: no piece in b/old/ begins as a
     // log counted in b/ does.
     "cannot be told to one of them"},
    // A cut log of nothing but a kill line's end (5 bytes), read after its copy with the deletion of logs on: the
    // copy is deleted by that run (the log holds lines), and the next run reads games_mp.log grown by the rest of
    // the map, beginning with the same 5 bytes; every kill counts on its map.
    {"a cut log of nothing but a kill line's end, read after its copy", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k5 h R c r o k40 e c r o Smp_carentan k5 h R c r o k40 e c r"},
    // The same, then more rotations than kept (rotate 1): over FTP the copy is moved aside and kept, and read again
    // first by the next run; the rotation has meanwhile removed unread the 5-byte log grown by the rest of the map
    // and the next map's start: the piece after it begins inside mp_carentan and is counted from its first
    // "InitGame:", said, never on mp_toujane.
    {"a cut log of nothing but a kill line's end read after its copy, then more rotations than kept", "rotate 1",
     {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r o Smp_toujane k5 h R c r o k40 e c o Smp_carentan k20 b k20 R k60 R k10 e c r", 1},
    // Two cut logs of the same bytes: after a server restart each map has the same time stamps, and the rotation
    // cuts both 5 bytes before the end of a kill line one second before the map's end, so that games_mp.log holds
    // the same 94 bytes after each copy ("head", "  0:08 ShutdownGame:", a dash line). With the deletion of logs
    // off, the second is another log to its stream (the first, grown, was read as games_mp.log.1 by the same run);
    // on, the first was deleted, and the second comes after the newer copy games_mp.log.1 in the run's listing: it
    // is another log too, whatever the record of counted logs takes it for, and mp_carentan's cut kill counts.
    {"two cut logs of the same bytes, each read after its copy", "", {"games_mp.log*"}, false,
     "o Smp_harbor k20 e c r 0 o Smp_toujane k5 h R e c r 0 o Smp_carentan k5 h R e c r o Smp_dawnville k10 e c"},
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
    const bool loses = c.loses == 1 || (c.loses == 2 && deletes);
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
    for (const char* f : {"", "old", "a", "a/old", "b", "b/old"}) GiveToNobody(folder / f, home.dir.path());
    std::string entries;
    for (const std::string& e : c.entries) entries += (overFtp ? "/logs/" : folder.string() + "/") + e + ";";
    if (overFtp) home.ReadLogsOverFtp(*ftp, entries.substr(0, entries.size() - 1));
    else home.settings[{"LogFile", "AllLogFiles"}] = entries;
    home.Write();
    const bool twoServers = std::string(c.steps).find('B') != std::string::npos;
    const fs::path log = folder / (twoServers ? "a/games_mp.log" : "games_mp.log"), other = folder / "b/games_mp.log";
    WriteFile(home.dir / "rotate.conf", log.string() + (twoServers ? " " + other.string() : std::string()) +
                                            " {\n  copytruncate\n  rotate 20\n  missingok\n  " + c.rotation + "\n}\n");

    std::string said, warned;           // what the runs said on the console, and in Warnings.txt
    std::vector<std::string> runs;   // what each run said
    const auto run = [&](const std::string& why) {
        const RunEnd end = WaitChild(SpawnUnattended(home.Path(), WithoutLeaseRight));
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << home.Console();
        said += home.Console();
        warned += home.Warnings();
        runs.push_back(home.Console());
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
        warned += home.Warnings();
    };
    GameServer first(log, c.lineByLine);
    std::unique_ptr<GameServer> second;   // made by the first step that reaches it
    GameServer* current = &first;
    std::map<std::string, long long> onMap, byKiller;   // the kills written
    std::string map, maps[2];
    int t = 0;
    std::time_t rotated = 0;
    const auto rotate = [&] {
        // A piece named by the time of its rotation takes a second of its own.
        while (std::time(nullptr) == rotated) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rotated = std::time(nullptr);
        const std::string command = "timeout 120 logrotate -f -s '" + (home.dir / "rotate.state").string() + "' '" +
                                    (home.dir / "rotate.conf").string() + "' >'" +
                                    (home.dir / "rotate.out").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(home.dir / "rotate.out");
    };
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
        GameServer& server = *current;
        switch (step[0]) {
        case 'A':
        case 'B':
            maps[current != &first] = map;
            if (step[0] == 'B' && !second) second = std::make_unique<GameServer>(other, c.lineByLine);
            current = step[0] == 'A' ? &first : second.get();
            map = maps[current != &first];
            break;
        case 's': server.Write("  " + GameTime(++t) + " say;2222;1;Bob;hello\n"); break;
        case 'b': {
            const std::string head = "  " + GameTime(++t) + " say;2222;1;Bob;";
            const size_t boundary = ((server.sinceOpen + head.size() + 1) / kBlock + 1) * kBlock;
            server.Write(head + std::string(boundary - server.sinceOpen - head.size() - 1, 'x') + "\n");
            break;
        }
        case '0': t = 0; break;
        case 'P': {
            const size_t dashes = 7 + 60 + 1, boundary = (server.sinceOpen / kBlock + 1) * kBlock;
            server.Write("  " + GameTime(t) + " " + std::string(boundary - server.sinceOpen - dashes - 30 - 8, '-') +
                         "\n");
            break;
        }
        case 'L': {
            const std::string line = "  " + GameTime(++t) + " say;2222;1;Bob;" + std::string(3 * kBlock, 'x') + "\n";
            size_t at = 0;
            for (int cut = 0; cut < 2; ++cut) {
                const size_t part = (server.sinceOpen / kBlock + 1) * kBlock - server.sinceOpen + 10;
                server.Write(line.substr(at, part));
                at += part;
                rotate();
            }
            server.Write(line.substr(at));
            break;
        }
        case 'W': {
            std::vector<fs::path> dated;
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().starts_with("games_mp.log-")) dated.push_back(e.path());
            ASSERT_FALSE(dated.empty());
            fs::rename(*std::max_element(dated.begin(), dated.end()), folder / "games_mp.log-20000101000000");
            break;
        }
        case 'X': fs::remove_all(fs::path(home.Path()) / "logstreams"); break;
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
        case 'R': rotate(); break;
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
    EXPECT_TRUE(first.End());
    if (second) {
        EXPECT_TRUE(second->End());
    }
    const auto players = PlayerCounts(home.Database());
    long long lost = 0;
    for (const auto& [m, kills] : onMap) {
        // Each map's kills are its killer's: none counted on another map, none twice.
        const long long counted = KillsOnMap(home.Database(), m);
        const auto it = players.find(KillerOf(m));
        EXPECT_EQ(it == players.end() ? 0 : it->second.first, counted) << m;
        if (loses) EXPECT_LE(counted, kills) << m;
        else EXPECT_EQ(counted, kills) << m;
        lost += kills - counted;
    }
    constexpr const char* kLoss = "begins inside a map whose start";
    if (!loses) {
        // Every map's start was counted: no log is said to begin inside a map whose start is not known, and no
        // compressed piece is read as text.
        EXPECT_EQ(said.find(kLoss), std::string::npos);
    } else {
        // A loss is said, on the console and in Warnings.txt, and not again by the runs after it.
        if (lost > 0) {
            EXPECT_NE(said.find(kLoss), std::string::npos);
        }
        EXPECT_EQ(Occurrences(warned, kLoss), Occurrences(said, kLoss)) << warned;
        for (size_t last = runs.size() - std::min<size_t>(runs.size(), 2); last < runs.size(); ++last)
            EXPECT_EQ(runs[last].find(kLoss), std::string::npos) << runs[last];
    }
    if (c.saidWhenDeleting) {
        EXPECT_EQ(said.find(c.saidWhenDeleting) != std::string::npos, deletes) << c.saidWhenDeleting;
    }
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

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name.substr(0, 40) + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Rotations, StreamCuts, ::testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace hm::test
