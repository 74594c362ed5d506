// The remote console against a real Quake-3-engine dedicated server (Debian's openarena-server), started on
// 127.0.0.1 by the test: the status check, a typed command, a wrong password, an unattended Compile that
// switches the server's log around the deletion of the processed log, one without the switch that keeps the log
// the server holds open until its next map, the log names the server keeps, and runs of the program itself (`/a`)
// with the switch against a server of another user that restarts its map only after it answered (no warm-up).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "app/compile.h"
#include "base/logmove.h"
#include "compile_fixture.h"
#include "rcon_peer.h"
#include "remote/servercommands.h"
#include "robust_fixture.h"

extern char** environ;

namespace hm::test {
namespace {

const char* const kServerWrapper = "/usr/games/openarena-server";

const char* const kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kNobody = 65534;

// How the game server runs: with warm-up (a map restart at once) or without (Debian's default: the server answers
// map_restart and restarts 5 s later); as the test's user or as nobody (its folder then given to nobody); its log
// written at once (`g_logSync 1`) or at the server's own default (through a 4 KB buffer); with bots that play maps
// of one frag in turn (10 to 30 s each, the next map loaded as a map change does), or an empty server.
struct ServerRun {
    bool warmUp = true;
    bool asNobody = false;
    bool logSync = true;
    bool bots = false;
};

// The settings of a server whose bots play maps in turn.
const char* const kBotMaps = "set d1 \"map oa_dm1 ; set nextmap vstr d2\"\n"
                             "set d2 \"map oa_dm2 ; set nextmap vstr d1\"\n"
                             "set nextmap \"vstr d2\"\n"
                             "set bot_minplayers 6\nset g_spSkill 5\nset fraglimit 1\nset timelimit 1\n";

// The maps begun in a text of a game server's log (or console): its "InitGame:" lines.
int MapsIn(const std::string& text) {
    int maps = 0;
    for (size_t at = text.find("InitGame:"); at != std::string::npos; at = text.find("InitGame:", at + 1)) ++maps;
    return maps;
}

// The game server as a child process: dedicated, on 127.0.0.1 only, its files under a home folder of the test.
class GameServer {
public:
    GameServer(const fs::path& home, int port, const std::string& password, ServerRun run = {})
        : home_(home), port_(port) {
        fs::create_directories(home / "baseoa");
        std::vector<std::string> args = {
            kServerWrapper, "+set", "ttycon", "0", "+set", "dedicated", "1", "+set", "net_enabled", "1",
            "+set", "net_ip", "127.0.0.1", "+set", "net_port", std::to_string(port), "+set", "fs_homepath",
            home.string(), "+set", "sv_master1", "", "+set", "sv_master2", "", "+set", "sv_master3", "",
            "+set", "rconpassword", password, "+set", "g_log", "games.log",
            "+set", "g_doWarmup", run.warmUp ? "1" : "0"};
        if (run.logSync) args.insert(args.end(), {"+set", "g_logSync", "1"});
        if (run.bots) {
            WriteFile(home / "baseoa" / "botmaps.cfg", kBotMaps);
            args.insert(args.end(), {"+exec", "botmaps.cfg"});
        }
        args.insert(args.end(), {"+map", "oa_dm1"});
        if (run.asNobody) {
            for (const fs::path& p : {home, home / "baseoa"}) (void)chown(p.c_str(), kNobody, kNobody);
            args.insert(args.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (home / "server.out").string();
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~GameServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Waits (at most about 120 s: a busy machine starts it slowly) until the server answers "status" on its
    // console, and nothing this wait sent is still queued for it. The server takes ten commands at once from an
    // address and then one a second: probes sent while it loads its map wait in its socket, and answered together
    // they use up that allowance, so that it would drop the next command. So each probe goes from a socket of its
    // own, the next one only when the last is not answered in a while (longer each time, up to 8 s), and the wait
    // ends with the answer to the last probe sent: every earlier one has then been taken or dropped. False when
    // the server did not answer or ended.
    bool WaitUntilUp(const std::string& password) {
        using std::chrono::steady_clock;
        const std::string request = kFF + "rcon " + password + " status";
        std::vector<std::unique_ptr<UdpEndpoint>> probes;
        const auto until = steady_clock::now() + std::chrono::seconds(120);
        for (std::chrono::milliseconds wait = kRequestSpacing; pid_ > 0 && steady_clock::now() < until;
             wait = std::min<std::chrono::milliseconds>(wait * 2, std::chrono::seconds(8))) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            probes.push_back(std::make_unique<UdpEndpoint>());
            SendTo(*probes.back(), request);
            if (AnswersStatus(*probes.back(), steady_clock::now() + wait)) {
                lastRequest_ = std::chrono::steady_clock::now();   // the next command waits for its turn after it
                return true;
            }
        }
        return false;
    }
    // One console command sent as it stands, and the reply (its datagrams whole; empty when none came in
    // `firstMs`: 3 s for a command whose reply is not looked at). The server takes one command a second from an
    // address, so each waits for its turn.
    std::string Rcon(const std::string& password, const std::string& command, int firstMs = 3000) {
        std::this_thread::sleep_until(lastRequest_ + kRequestSpacing);
        UdpEndpoint client;
        SendTo(client, kFF + "rcon " + password + " " + command);
        lastRequest_ = std::chrono::steady_clock::now();
        std::string reply;
        for (int wait = firstMs; ; wait = 150) {
            pollfd p{client.fd(), POLLIN, 0};
            if (poll(&p, 1, wait) != 1) break;
            char buffer[65536];
            const ssize_t n = recv(client.fd(), buffer, sizeof buffer, 0);
            if (n > 0) reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }
    // Waits until the program may send its next command without the server dropping it for coming too soon.
    void WaitForTurn() const { std::this_thread::sleep_until(lastRequest_ + kRequestSpacing); }
    // Restarts the map ("map_restart", which the server runs at once: the map's log is open once it has run), then
    // asks the server a question and waits for its answer (at most 60 s), which comes after the restart.
    void RestartMap(const std::string& password) {
        Rcon(password, "map_restart");
        Rcon(password, "g_log", 60'000);
    }
    // The last lines the server wrote, for a failure message.
    std::string Output() const {
        const std::string all = ReadFile(home_ / "server.out");
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }
    fs::path GameFolder() const { return home_ / "baseoa"; }
    // The maps the server has begun, map restarts included (its console shows each "InitGame:" line as it writes it
    // to its log).
    int MapsBegun() const {
        return MapsIn(ReadFile(home_ / "server.out"));
    }

private:
    static constexpr std::chrono::milliseconds kRequestSpacing{1100};
    void SendTo(const UdpEndpoint& from, const std::string& request) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port_));
        sendto(from.fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Whether an answer to "status" (it names the map) comes to the socket by the given time.
    static bool AnswersStatus(const UdpEndpoint& socket, std::chrono::steady_clock::time_point until) {
        while (true) {
            using std::chrono::duration_cast, std::chrono::milliseconds;
            const auto left = duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{socket.fd(), POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char buffer[65536];
            const ssize_t n = recv(socket.fd(), buffer, sizeof buffer, 0);
            if (n > 0 && std::string(buffer, static_cast<size_t>(n)).find("map:") != std::string::npos) return true;
        }
    }
    fs::path home_;
    int port_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point lastRequest_;
};

std::string RandomPassword() {
    std::random_device rd;
    return "hm" + std::to_string(rd()) + std::to_string(rd());
}

struct RealServer : JobFixture {
    void SetUp() override {
        if (access(kServerWrapper, X_OK) != 0)
            GTEST_SKIP() << "openarena-server is not installed (Debian package openarena-server, which "
                            "scripts/install-deps.sh installs): the test against a real game server does not run";
        port = ClosedPort();
        server = std::make_unique<GameServer>(t.dir.path() / "gameserver", port, password);
        ASSERT_TRUE(server->WaitUntilUp(password)) << "the game server did not start:\n" << server->Output();
        pacer = std::make_unique<RealTimePacer>(t.host);
        Form().onlineframe.setVisible(true);
        Form().OnlineAdress.setText("127.0.0.1");
        Form().OnlinePort.setText(std::to_string(port));
        Form().RconPassword.setText(password);
    }
    void TearDown() override {
        pacer.reset();
        server.reset();
    }
    // The console lines written since the given count.
    std::vector<std::string> LinesSince(size_t from) {
        const std::vector<std::string> all = ConsoleLines();
        return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                                 : std::vector<std::string>{};
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    const std::string password = RandomPassword();
    int port = 0;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<RealTimePacer> pacer;
};

TEST_F(RealServer, StatusCommandWrongPasswordAndTheLogSwitchOfACompile) {
    // "Check server status" and "Send" with "status".
    Form().CheckServerStatus.press();
    EXPECT_EQ(ConsoleLines().back(), "Game Server is online ");
    size_t mark = ConsoleLines().size();
    Form().RconCommand.setText("status");
    Form().SendRconCommand.press();
    std::vector<std::string> lines = LinesSince(mark);
    EXPECT_TRUE(Contains(lines, "map: oa_dm1")) << t.file("Console.txt");
    EXPECT_EQ(lines.back(), "Game Server is online ");

    // The server's log, with the kill lines of two rounds written into it as the game would.
    const fs::path log = server->GameFolder() / "games.log";
    ASSERT_TRUE(AppendFileBytes(log, TwoRoundLog()));
    UsePermanent();
    Form().AllLogFiles.setText(log.string());
    Form().DelCheck.setValue(1);
    Form().GameServerRunning.setValue(true);
    Form().NoHTML.setValue(1);
    t->AutomaticMode = true;

    // A wrong password is never taken as online: the log stays, with the reason. (Each Compile starts the
    // console log afresh.)
    Form().RconPassword.setText("not-" + password);
    EXPECT_EQ(AskServer(*t, "status"), ServerAnswer::Refused);
    GoButton_Click(*t);
    lines = ConsoleLines();
    EXPECT_TRUE(Contains(lines, "Log file data successfully added to database"));
    EXPECT_FALSE(Contains(lines, "Game Server is online")) << t.file("Console.txt");
    EXPECT_TRUE(Contains(lines, "The game server refused the remote console password, so the log games.log is "
                                "not deleted"));
    EXPECT_FALSE(Contains(lines, "Switching log"));
    EXPECT_NE(ReadFile(log).find(TwoRoundLog()), std::string::npos);
    EXPECT_EQ(t->ExitStatus, 0);

    // With the right password the Compile switches the server to temp.log, deletes the log once its counts are
    // stored, and switches back: the server writes games.log again, afresh. The message for the players reaches
    // them whole, "//" of its address included.
    Form().RconPassword.setText(password);
    Form().ServerMessage.setText("^3Stats at http://127.0.0.1/stats/  (updated)");
    GoButton_Click(*t);
    lines = ConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "console: ^3Stats at http://127.0.0.1/stats/  (updated) "), 2)
        << t.file("Console.txt");
    // The log kept by the first Compile was counted then: it is not counted again (what the server wrote to it
    // since, no kill, is), only deleted.
    const bool countedOnce =
        Contains(ConsoleLines(), "The log games.log was already counted into the database, it is not counted again");
    ExpectInOrder({countedOnce ? "The log games.log was already counted into the database, it is not counted again"
                               : "Log file data successfully added to database",
                   "Game Server is online ", "Switched log : OK", "Deleting log games.log", "Deleted log : OK",
                   "Sending command to server : set g_log games.log", "Switched log : OK",
                   "Deleting log temp.log", "Deleted log : OK"});
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    EXPECT_FALSE(fs::exists(server->GameFolder() / "temp.log"));   // what the server wrote there is counted
    const std::string reopened = ReadFile(log);
    EXPECT_NE(reopened.find("InitGame:"), std::string::npos);
    EXPECT_EQ(reopened.find("K;"), std::string::npos);   // not the deleted file's lines
    Db db(Form().Datapath.text);
    EXPECT_EQ(Frags(db, "Alice"), 3);
    EXPECT_EQ(t.file("Console.txt").find(password), std::string::npos) << "the password reached the console";
    EXPECT_EQ(t.file("Warnings.txt").find(password), std::string::npos) << "the password reached the warnings";
}

// Without the switch: the server holds its log open until its next map, so the Compile moves it aside and keeps
// it; once the server's next map has closed it (and started a new log), the next Compile deletes it.
TEST_F(RealServer, WithoutTheSwitchTheLogIsKeptUntilTheServersNextMap) {
    const fs::path log = server->GameFolder() / "games.log";
    ASSERT_TRUE(AppendFileBytes(log, TwoRoundLog()));
    UsePermanent();
    Form().AllLogFiles.setText(log.string());
    Form().DelCheck.setValue(1);
    Form().NoHTML.setValue(1);
    t->AutomaticMode = true;
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    const fs::path moved = server->GameFolder() / MovedLogName("games.log", 1);
    EXPECT_TRUE(HasLine("The log games.log is still open for writing (a game server keeps its log open until its "
                        "next map) : it was moved to " + moved.filename().string() + " and is kept, the next run "
                        "counts what is added and deletes it once nobody writes it"))
        << t.file("Console.txt");
    EXPECT_NE(ReadFile(moved).find(TwoRoundLog()), std::string::npos);

    server->RestartMap(password);
    ASSERT_TRUE(fs::exists(log)) << server->Output();
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    ExpectInOrder({"Deleting log " + moved.filename().string(), "Deleted log : OK"});
    EXPECT_EQ(ReadFile(moved).find("K;"), std::string::npos);   // gone (the name now holds the new log's move)
    Db db(Form().Datapath.text);
    EXPECT_EQ(Frags(db, "Alice"), 3);
}

// Which log names the server keeps as the program would send them ("set g_log " and the name, then a map
// restart): it must write its log to exactly that file. ServerKeepsLogName must agree with it on every name. (Not
// tried here, since they end the server's game: a name of 256 bytes or more, and the names of its code files.) A
// Compile then keeps a log whose name the server would change, and leaves the server writing it.
TEST_F(RealServer, LogNamesTheServerKeeps) {
    const std::vector<std::string> names = {
        "games!#$&'()+,-=@[]^_`{}~.log", "one blank.log", "two  blanks.log", " lead.log", "per%cent.log",
        "caf\xe9.log", "back\\slash.log", "dot..dot.log", "colon::colon.log", std::string(251, 'k') + ".log"};
    const fs::path game = server->GameFolder();
    const std::set<fs::path> before = [&] {
        std::set<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(game)) files.insert(e.path());
        return files;
    }();
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        server->Rcon(password, SetLogCommand(name));
        server->RestartMap(password);
        std::vector<std::string> written;
        for (const auto& e : fs::recursive_directory_iterator(game))
            if (!before.count(e.path()) && e.is_regular_file()) written.push_back(fs::relative(e.path(), game).string());
        const bool kept = written == std::vector<std::string>{name};
        EXPECT_EQ(ServerKeepsLogName(name), kept) << "the server wrote: " << (written.empty() ? "" : written[0]);
        for (const auto& e : fs::directory_iterator(game))
            if (!before.count(e.path())) fs::remove_all(e.path());
    }

    // The server writes "games  mp.log" (it keeps the two blanks only in quotes, which the program does not send).
    const std::string name = "games  mp.log";
    server->Rcon(password, "set g_log \"" + name + "\"");
    server->RestartMap(password);
    const fs::path log = game / name;
    ASSERT_TRUE(fs::exists(log)) << server->Output();
    ASSERT_TRUE(AppendFileBytes(log, TwoRoundLog()));
    Form().AllLogFiles.setText(log.string());
    Form().DelCheck.setValue(1);
    Form().GameServerRunning.setValue(true);
    Form().NoHTML.setValue(1);
    t->AutomaticMode = true;
    server->WaitForTurn();
    pacer.reset();   // the program's clock starts again from here, as real time does
    pacer = std::make_unique<RealTimePacer>(t.host);
    GoButton_Click(*t);
    EXPECT_EQ(t->ExitStatus, 0) << t.file("Console.txt");
    EXPECT_TRUE(HasLine("The log name cannot be sent to the game server, so the log " + name + " is not deleted"))
        << t.file("Console.txt");
    EXPECT_FALSE(ConsoleHas("Switching log"));
    EXPECT_NE(ReadFile(log).find(TwoRoundLog()), std::string::npos);
    server->WaitForTurn();
    EXPECT_NE(server->Rcon(password, "g_log", 60'000).find("\"g_log\" is:\"" + name + "^7\""), std::string::npos);
}

// Every log file that appears in a folder, held open for reading from the moment it is seen, so that what is
// written into it can be read after it is deleted: the oracle of what a writer wrote to its logs.
class LogFilesSeen {
public:
    explicit LogFilesSeen(fs::path folder) : folder_(std::move(folder)), thread_([this] { Watch(); }) {}
    ~LogFilesSeen() {
        Stop();
        for (const auto& [key, file] : files_) close(file.fd);
    }
    LogFilesSeen(const LogFilesSeen&) = delete;
    LogFilesSeen& operator=(const LogFilesSeen&) = delete;

    struct Content {
        std::string name;    // as first seen
        std::string bytes;   // all that was written into it
        bool deleted;        // no name reaches it any more
    };
    std::vector<Content> Contents() {
        Stop();
        std::vector<Content> all;
        for (const auto& [key, file] : files_) {
            struct stat st {};
            if (fstat(file.fd, &st) != 0) continue;
            std::string bytes(static_cast<size_t>(st.st_size), '\0');
            bytes.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(file.fd, bytes.data(), bytes.size(), 0))));
            all.push_back({file.name, bytes, st.st_nlink == 0});
        }
        return all;
    }

private:
    struct File {
        int fd;
        std::string name;
    };
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void Watch() {
        for (bool last = false; !last; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            last = stop_;
            std::error_code ec;
            for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (!EndsWith(name, ".log") && !IsMovedLogName(name)) continue;
                const int fd = open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                struct stat st {};
                if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    !files_.emplace(std::make_pair(st.st_dev, st.st_ino), File{fd, name}).second) {
                    if (fd >= 0) close(fd);
                }
            }
        }
    }
    fs::path folder_;
    std::map<std::pair<dev_t, ino_t>, File> files_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A program folder whose profile counts, archives (SaveCheck) and deletes the log of a real game server of another
// user without warm-up, run by run (`/a`), the log read locally or over FTP (the test FTP server's root then holds
// the server's folder), with or without the log switch; and the oracle of every log file the server writes.
class ServerUnderRuns {
public:
    ServerUnderRuns(bool overFtp, bool switchTicked, ServerRun run) : ftp_(h_.dir / "ftp") {
        run.warmUp = false;
        run.asNobody = true;
        if (overFtp && !ftp_.running()) {
            skipped_ = "over FTP: " + ftp_.whyNot();
            return;
        }
        // The game server's folder, which its user can reach.
        const fs::path home = overFtp ? ftp_.root() / "gs" : h_.dir / "gameserver";
        for (fs::path p = home.parent_path(); p != h_.dir.path().parent_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        const std::string password = RandomPassword();
        const int port = ClosedPort();
        server_ = std::make_unique<GameServer>(home, port, password, run);
        if (!server_->WaitUntilUp(password)) {
            ADD_FAILURE() << "the game server did not start:\n" << server_->Output();
            server_.reset();
            return;
        }
        log_ = server_->GameFolder() / "games.log";
        h_.settings[{"LogFile", "AllLogFiles"}] = log_.string() + ";";
        if (overFtp) h_.ReadLogsOverFtp(ftp_, "/gs/baseoa/games.log");
        h_.settings[{"LogFile", "SaveCheck"}] = "1";
        h_.settings[{"LogFile", "DelCheck"}] = "1";
        h_.settings[{"OutputOptions", "NoHTML"}] = "1";
        h_.settings[{"GameServer", "GameServerRunning"}] = switchTicked ? "True" : "False";
        h_.settings[{"GameServer", "OnlineAdress"}] = "127.0.0.1";
        h_.settings[{"GameServer", "OnlinePort"}] = std::to_string(port);
        h_.settings[{"GameServer", "Rcon"}] = ScrambledPassword(password);
        h_.Write();
        seen_ = std::make_unique<LogFilesSeen>(server_->GameFolder());
    }
    // Why the case cannot run here ("" when it runs).
    const std::string& Skipped() const { return skipped_; }
    bool Up() const { return server_ != nullptr; }
    GameServer& Server() { return *server_; }
    const fs::path& Log() const { return log_; }
    void Run(const std::string& why) {
        const RunEnd end = WaitChild(SpawnUnattended(h_.Path(), WithoutLeaseRight), std::chrono::seconds(300));
        EXPECT_TRUE(end.exited && end.status == 0) << why << ": " << end.Describe() << "\n" << h_.Console();
    }
    // The server quits, closing its log with the lines of a map's end.
    void Quit() { server_.reset(); }

    // What the server wrote into its log files, as the runs left them.
    struct Outcome {
        int filesLeft = 0;   // files with bytes that are still there (not deleted)
        int mapsLeft = 0;    // the maps begun in them
        bool tempLog = false;   // the server wrote temp.log
    };
    // Every log file the server wrote bytes into is archived whole: its bytes are those of an archive copy, so none
    // was written into a file after its deletion.
    Outcome ExpectEveryByteArchived() {
        std::vector<std::string> archived;
        for (const std::string& name : JobSetup::Files(h_.dir / "archive"))
            if (EndsWith(name, ".log")) archived.push_back(ReadFile(h_.dir / "archive" / name));
        Outcome o;
        for (const LogFilesSeen::Content& c : seen_->Contents()) {
            if (c.bytes.empty()) continue;
            SCOPED_TRACE(c.name);
            o.tempLog = o.tempLog || c.name == "temp.log";
            if (!c.deleted) {
                ++o.filesLeft;
                o.mapsLeft += MapsIn(c.bytes);
            }
            EXPECT_NE(std::find(archived.begin(), archived.end(), c.bytes), archived.end())
                << "not archived whole (" << c.bytes.size() << " bytes written, " << (c.deleted ? "deleted" : "left")
                << "), it ends:\n"
                << c.bytes.substr(c.bytes.size() - std::min<size_t>(c.bytes.size(), 400)) << "\n" << h_.Console();
        }
        return o;
    }
    long long Alice() { return PlayerCounts(h_.Database())["Alice"].first; }

private:
    RobustHome h_;
    FtpTestServer ftp_;
    std::string skipped_;
    std::unique_ptr<GameServer> server_;
    fs::path log_;
    std::unique_ptr<LogFilesSeen> seen_;
};

bool RealServerRunsSkipped() {
    if (access(kServerWrapper, X_OK) != 0 || access(kSetpriv, X_OK) != 0) {
        std::printf("[ skipped  ] openarena-server or setpriv is not installed (Debian packages openarena-server and "
                    "util-linux): the test against a real game server does not run\n");
        return true;
    }
    return false;
}

// The program itself (`/a`, run after run) with the log switch, a console that answers, and a game server of
// another user without warm-up that writes its log at once (`g_logSync 1`): it answers map_restart at once and
// restarts its map 5 s later, writing on into its log until then, and into temp.log until the restart after the
// switch back. The log is read locally, and over FTP (both at once). Every byte the server wrote to its logs is in
// the archive copies, and every log it wrote is deleted once closed (none took a byte after its deletion; temp.log
// too was counted and deleted), but for the log it closed as it quit: nothing shows that it will not open it again.
TEST(RealServerRuns, TheSwitchWithoutWarmUpLosesNoByte) {
    if (RealServerRunsSkipped()) GTEST_SKIP() << "no game server";
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to run the game server as another user";
    if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
    const auto play = [](bool overFtp) {
        SCOPED_TRACE(overFtp ? "over FTP" : "locally");
        ServerUnderRuns s(overFtp, true, ServerRun{});
        if (!s.Skipped().empty()) {
            std::printf("[ skipped  ] %s\n", s.Skipped().c_str());
            return;
        }
        if (!s.Up()) return;
        ASSERT_TRUE(AppendFileBytes(s.Log(), TwoRoundLog()));   // kills of these games, among the server's own lines
        s.Run("the first run");
        s.Run("the second run");
        s.Quit();
        s.Run("a run once the server is gone");
        const ServerUnderRuns::Outcome o = s.ExpectEveryByteArchived();
        EXPECT_TRUE(o.tempLog) << "the server never wrote temp.log";
        EXPECT_LE(o.filesLeft, 1);
        EXPECT_EQ(s.Alice(), 3);
    };
    std::thread overFtp(play, true);   // both at once
    play(false);
    overFtp.join();
}

// The program itself (`/a`, a run every few seconds) against a real game server of another user at its own default
// log sync (`g_logSync` not set: it writes its log through a 4 KB buffer, and a map of a few frags often stays in
// the buffer until the map's end), whose bots play maps in turn, the server opening its log again by name at each
// map: with and without the log switch, locally and over FTP (the four at once, each for about four maps). Every
// byte the server wrote to its logs is in the archive copies, none in a deleted file, and once the server has quit,
// the logs left hold only its last two maps.
TEST(RealServerRuns, ABufferedServerLosesNoByte) {
    if (RealServerRunsSkipped()) GTEST_SKIP() << "no game server";
    if (geteuid() != 0) GTEST_SKIP() << "the test needs root to run the game server as another user";
    if (!UsesProgram()) GTEST_SKIP() << "the program is not built (HOLLOWMERE_UI off): the runs need it";
    // The runs go on for at least this long (with the switch, each run restarts the map twice), and until the
    // server has begun four maps more; the longest is a bound for a server that stopped playing (a very busy
    // machine plays its maps slowly).
    static constexpr auto kPlayed = std::chrono::seconds(80), kLongest = std::chrono::seconds(300);
    const auto play = [](bool overFtp, bool switchTicked) {
        SCOPED_TRACE(std::string(overFtp ? "over FTP" : "locally") + (switchTicked ? ", the switch" : ", no switch"));
        ServerUnderRuns s(overFtp, switchTicked, ServerRun{false, true, false, true});
        if (!s.Skipped().empty()) {
            std::printf("[ skipped  ] %s\n", s.Skipped().c_str());
            return;
        }
        if (!s.Up()) return;
        const auto start = std::chrono::steady_clock::now();
        const int first = s.Server().MapsBegun();
        const auto playing = [&] {
            const auto played = std::chrono::steady_clock::now() - start;
            return played < kLongest && (played < kPlayed || s.Server().MapsBegun() < first + 4);
        };
        for (int run = 1; playing(); ++run) {
            s.Run("run " + std::to_string(run));
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        EXPECT_GE(s.Server().MapsBegun(), first + 3) << "the server played too few maps:\n" << s.Server().Output();
        s.Quit();
        s.Run("a run once the server is gone");
        s.Run("a second run once the server is gone");
        const ServerUnderRuns::Outcome o = s.ExpectEveryByteArchived();
        EXPECT_LE(o.mapsLeft, 2);
    };
    std::vector<std::thread> cases;
    for (const bool overFtp : {false, true})
        for (const bool switchTicked : {false, true}) cases.emplace_back(play, overFtp, switchTicked);
    for (std::thread& c : cases) c.join();
}

} // namespace
} // namespace hm::test
