// Unattended runs of the program in a child process, for the crash-safety and hostile-input tests: a program
// folder with a profile, the run itself (the built program when there is one, else the same start-up and job in
// a forked copy of the test), a game server's writer of another user, and the reading of what a run left: console,
// warnings, and the statistics database as a canonical dump.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/columnnames.h"
#include "base/core.h"
#include "base/defaultconfigs.h"
#include "app/startup.h"
#include "base/ini.h"
#include "dbtab/createdb.h"
#include "settings/scramble.h"
#include "support/ftpserver.h"
#include "support/testing.h"

namespace hm::test {

namespace fs = std::filesystem;

// ---- the program folder ----

// A password as a profile keeps it.
inline std::string ScrambledPassword(const std::string& password) {
    ScriptedHost host;
    TempDir folder;
    App app(host, folder.str());
    return ScrambleText(app, password, true);
}

// A program folder: logs/ for the logs, site/ for the pages, a permanent database database/stats.mdb, and the
// profile "Robust" that compiles every logs/*.log into that database and publishes into site/. Settings may be
// changed before Write().
struct RobustHome {
    TempDir dir;
    std::map<std::pair<std::string, std::string>, std::string> settings;

    RobustHome() {
        for (const char* f : {"logs", "site", "database", "profiles", "config"}) fs::create_directories(dir / f);
        settings[{"General", "DataPath"}] = Database();
        settings[{"Database", "optUseTempDb"}] = "0";
        settings[{"LogFile", "LogToLocaL"}] = "-1";
        settings[{"LogFile", "AllLogFiles"}] = (dir / "logs").string() + "/*.log;";
        settings[{"LogFile", "SaveCheck"}] = "0";
        settings[{"LogFile", "DelCheck"}] = "0";
        settings[{"OutputFolder", "OutStatToLocal"}] = "-1";
        settings[{"OutputFolder", "lbOutToLocalDir"}] = Site() + "/";
    }

    // The logs read from an FTP server of this machine (the test FTP server) at `port`, by `entry`.
    void ReadLogsOverFtp(int port, const std::string& login, const std::string& password,
                         const std::string& entry = "/logs/*.log") {
        settings[{"LogFile", "LogToLocaL"}] = "0";
        settings[{"LogFile", "logserver"}] = "127.0.0.1";
        settings[{"LogFile", "DownloadPort"}] = std::to_string(port);
        settings[{"LogFile", "loglogin"}] = login;
        settings[{"LogFile", "logpass"}] = ScrambledPassword(password);   // as a profile keeps it
        settings[{"LogFile", "AllLogFiles"}] = entry + ";";
    }

    std::string Path() const { return dir.str(); }
    std::string Database() const { return (dir / "database" / "stats.mdb").string(); }
    std::string Site() const { return (dir / "site").string(); }
    fs::path Log(const std::string& name) const { return dir / "logs" / name; }
    std::string Console() const { return ReadFile(dir / "Console.txt"); }
    std::string Warnings() const { return ReadFile(dir / "Warnings.txt"); }

    // The same from the test FTP server with its own login.
    void ReadLogsOverFtp(const FtpTestServer& server, const std::string& entry = "/logs/*.log") {
        ReadLogsOverFtp(server.port(), FtpTestServer::kUser, FtpTestServer::kPassword, entry);
    }

    // Writes the profile and, when missing, the default list files and the database.
    void Write() {
        IniFile ini;
        for (const auto& [key, value] : settings) ASSERT_TRUE(ini.Set(key.first, key.second, value));
        ASSERT_TRUE(ini.Save((dir / "profiles" / "Robust.ini").string(), IniFileMode::OwnerOnly));
        if (!fs::exists(Database())) {
            ScriptedHost host;
            App app(host, Path());
            WireHandlers(app);
            ASSERT_TRUE(WriteDefaultLists(app));
            ASSERT_TRUE(CreateDatabase(app, Database(), false)) << Console();
        }
    }
};

// Copies a folder's content over another (emptied first), so that runs start from the same state: the files keep
// their modification times (a published site is checked by them).
inline void RestoreFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(to, ec)) fs::remove_all(e.path(), ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& e : fs::recursive_directory_iterator(from, ec))
        if (e.is_regular_file() && !e.is_symlink())
            fs::last_write_time(to / fs::relative(e.path(), from), e.last_write_time(), ec);
}

// The first `bytes` of a log, to the end of a line, and the next piece of that size.
inline std::pair<std::string, std::string> TwoPieces(const std::string& log, size_t bytes) {
    const size_t first = log.find('\n', bytes) + 1;
    const size_t second = log.find('\n', first + bytes) + 1;
    return {log.substr(0, first), log.substr(first, second - first)};
}

// A program folder made once for a test suite, by the suite's SetUpTestSuite (MakeHome, its first runs, then
// SaveHome), and put back as it was then before each test (and by RestoreHome). A suite made from real logs makes
// it only when HasSharedLogs finds them; its tests are otherwise skipped with the line that names them.
template <class Suite>
class SavedHomeTest : public ::testing::Test {
protected:
    static bool HasSharedLogs(std::initializer_list<std::string> names) {
        missing_ = MissingSharedLogs(names);
        return missing_.empty();
    }
    static RobustHome& MakeHome() {
        home_ = std::make_unique<RobustHome>();
        saved_ = std::make_unique<TempDir>();
        return *home_;
    }
    static void SaveHome() { RestoreFolder(home_->dir.path(), saved_->path()); }
    static void RestoreHome() { RestoreFolder(saved_->path(), home_->dir.path()); }
    static void TearDownTestSuite() {
        home_.reset();
        saved_.reset();
    }
    void SetUp() override {
        if (!home_) GTEST_SKIP() << missing_;
        RestoreHome();
    }

    RobustHome& H() { return *home_; }
    fs::path Site() { return home_->Site(); }
    std::string Profile() { return (home_->dir / "profiles" / "Robust.ini").string(); }

    inline static std::unique_ptr<RobustHome> home_;
    inline static std::unique_ptr<TempDir> saved_;
    inline static std::string missing_ = "the suite's program folder was not made";
};

// ---- the run ----

// A host for the forked run: the real clock; every box takes its automatic answer.
class ChildHost : public ScriptedHost {
public:
    Clock::time_point Now() override { return Clock::now(); }
};

inline fs::path ProgramBinary() { return fs::path(HM_BINARY_DIR) / "hollowmere"; }

// Whether runs use the built program (HOLLOWMERE_UI on) or a forked copy of the test.
inline bool UsesProgram() {
    static const bool program = fs::exists(ProgramBinary());
    return program;
}

// Starts "/a Robust" over the program folder in a child process and returns its id. `inChild` runs in the child
// first (limits, mounts); it returns false to give up (the child then exits with status 97). The run's working
// folder is the program folder unless `workingFolder` names another. `wrapper`: a command the program is run under
// (e.g. strace with a fault to inject; the built program only); the child then leads a process group of its own,
// so that kill(-pid, ...) reaches the program too.
inline pid_t SpawnUnattended(const std::string& home, const std::function<bool()>& inChild = {},
                             const std::string& workingFolder = "", const std::vector<std::string>& wrapper = {}) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) {
        if (!wrapper.empty()) setpgid(pid, pid);
        return pid;
    }
    // The child.
    if (!wrapper.empty()) setpgid(0, 0);
    if (inChild && !inChild()) _exit(97);
    if (chdir((workingFolder.empty() ? home : workingFolder).c_str()) != 0) _exit(96);
    setenv("HOLLOWMERE_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string errors = home + "/child-stderr.txt";
    if (FILE* f = std::freopen(errors.c_str(), "a", stderr)) (void)f;
    if (FILE* f = std::freopen("/dev/null", "w", stdout)) (void)f;
    if (UsesProgram()) {
        const std::string binary = ProgramBinary().string();
        if (!wrapper.empty()) {
            std::vector<std::string> words = wrapper;
            for (const char* w : {binary.c_str(), "/a", "Robust"}) words.emplace_back(w);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(95);
        }
        execl(binary.c_str(), "hollowmere", "/a", "Robust", static_cast<char*>(nullptr));
        _exit(95);
    }
    if (!wrapper.empty()) _exit(95);
    int status = 94;
    try {
        ChildHost host;
        App app(host, home);
        WireHandlers(app);
        const bool waiting = Main(app, "/a Robust");
        status = waiting ? 93 : host.quitRequested ? host.quitStatus : app.ExitStatus;
    } catch (...) {
        status = 92;
    }
    std::fflush(nullptr);
    _exit(status);
}

struct RunEnd {
    bool exited = false;    // ended by itself (else killed by a signal or still running at the time limit)
    int status = -1;        // exit status when exited
    int signal = 0;         // the signal that ended it
    bool hung = false;      // still running at the time limit (then killed)
    long maxResidentKiB = 0;   // the run's largest resident size
    std::string Describe() const {
        if (hung) return "hung (killed at the time limit)";
        if (!exited) return "killed by signal " + std::to_string(signal);
        return "exit status " + std::to_string(status);
    }
};

// Waits for the child; one that runs past the limit is killed and reported as hung.
inline RunEnd WaitChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
    RunEnd end;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage used{};
    while (true) {
        const pid_t r = wait4(pid, &status, WNOHANG, &used);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            end.hung = true;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.exited = WIFEXITED(status);
    end.maxResidentKiB = used.ru_maxrss;
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

inline RunEnd RunUnattended(const std::string& home, const std::function<bool()>& inChild = {}) {
    return WaitChild(SpawnUnattended(home, inChild));
}

// Waits until Console.txt holds the text (true), or the child has ended or the limit passed (false).
inline bool WaitForConsole(const std::string& home, const std::string& text, pid_t child,
                           std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (ReadFile(fs::path(home) / "Console.txt").find(text) != std::string::npos) return true;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return false;   // it has ended (it stays to be waited for)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Starts "/a Robust" over the program folder and holds it (SIGSTOP) once its console shows `line`; `held` says
// whether it got there (else it ended first, and stays to be waited for).
inline pid_t SpawnHeldAt(const std::string& home, const std::string& line, bool& held) {
    const pid_t pid = SpawnUnattended(home);
    held = WaitForConsole(home, line, pid);
    if (held) {
        kill(pid, SIGSTOP);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
    }
    return pid;
}

// Mounts a tmpfs of 64 KiB (or `size`) over the folder, in a mount namespace of the calling process's own (a full
// disk for the run alone, from its `inChild`).
inline bool MountSmallDisk(const std::string& folder, const std::string& size = "64k") {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("hm-full", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

// Whether MountSmallDisk works here (it needs root with CAP_SYS_ADMIN).
inline bool CanMountSmallDisk(const std::string& folder) {
    const pid_t pid = fork();
    if (pid == 0) _exit(MountSmallDisk(folder) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child of a run: without the right to lease files of other users (CAP_LEASE), also after its exec.
inline bool WithoutLeaseRight() {
    if (prctl(PR_CAPBSET_DROP, CAP_LEASE, 0, 0, 0) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (__u32* set : {&data[0].effective, &data[0].permitted, &data[0].inheritable}) *set &= ~(1u << CAP_LEASE);
    return syscall(SYS_capset, &header, data) == 0;
}

// ---- a game server of another user ----

// A process of another user (nobody) that does what the test sends it: each message (at most 4 KB: one pipe write,
// read whole) is done once Send returns; Close ends it. `serve` does one message in the child (false: the child
// fails). Neither waits longer than kLimit: a child that does not answer fails the test, and is killed by Close.
class OtherUsersProcess {
public:
    static constexpr uid_t kNobody = 65534;
    static constexpr std::chrono::seconds kLimit{120};
    explicit OtherUsersProcess(const std::function<bool(std::string_view)>& serve) {
        int toChild[2], toParent[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(toParent, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only its own ends of its own pipes: another such process's ends would keep that one from its end.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != toChild[0] && fd != toParent[1]) close(fd);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
            char buffer[4096];
            for (ssize_t n; (n = read(toChild[0], buffer, sizeof buffer)) > 0;) {
                if (!serve(std::string_view(buffer, static_cast<size_t>(n)))) _exit(92);
                if (write(toParent[1], "k", 1) != 1) _exit(93);
            }
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        in_ = toChild[1];
        done_ = toParent[0];
    }
    ~OtherUsersProcess() { Close(); }
    OtherUsersProcess(const OtherUsersProcess&) = delete;
    OtherUsersProcess& operator=(const OtherUsersProcess&) = delete;

    void Send(const std::string& message) {
        ASSERT_LE(message.size(), 4096u);
        ASSERT_EQ(write(in_, message.data(), message.size()), static_cast<ssize_t>(message.size()));
        char ack = 0;
        pollfd answer{done_, POLLIN, 0};
        ASSERT_EQ(poll(&answer, 1, static_cast<int>(kLimit.count() * 1000)), 1) << "the writer does not answer";
        ASSERT_EQ(read(done_, &ack, 1), 1) << "the writer ended";
    }
    // Ends the process (killed when it has not ended within kLimit); true when it did everything it was sent.
    bool Close() {
        if (pid_ <= 0) return false;
        close(in_);
        close(done_);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + kLimit;
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, done_ = -1;
};

// A game time of `seconds`, as the server writes it ("m:ss"): the time since the server started, which only grows.
inline std::string GameTime(int seconds) {
    const std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

// A game server of another user at its default log sync: at each map it opens the log by name (creating it when it
// is not there), writes through a 4 KB buffer (its lines reach the file in 4 KB pieces, cut anywhere), and closes
// it after the closing lines of the map, which writes out what the buffer holds. `wholeLines`: a server set to
// flush its log at every line (its file always ends with a whole line).
class BufferedWriter {
public:
    explicit BufferedWriter(const fs::path& log, bool wholeLines = false)
        : process_([log, wholeLines, file = static_cast<FILE*>(nullptr),
                    line = std::string()](std::string_view message) mutable {
              const char op = message.empty() ? '?' : message[0];
              message.remove_prefix(std::min<size_t>(1, message.size()));
              if (op == 'o') {
                  file = std::fopen(log.c_str(), "ab");
                  return file && setvbuf(file, nullptr, _IOFBF, 4096) == 0;
              }
              if (op == 'w' && file && wholeLines) {   // each line written and flushed once it is whole
                  line += message;
                  for (size_t lf; (lf = line.find('\n')) != std::string::npos; line.erase(0, lf + 1))
                      if (std::fwrite(line.data(), 1, lf + 1, file) != lf + 1 || std::fflush(file) != 0) return false;
                  return true;
              }
              if (op == 'w') return file && std::fwrite(message.data(), 1, message.size(), file) == message.size();
              if (op == 'c' && file) {
                  const bool closed = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                                      std::fclose(file) == 0;
                  file = nullptr;
                  line.clear();
                  return closed;
              }
              return false;
          }) {}
    void Open() { process_.Send("o"); }
    // Lines into the buffer (at most 4 KB at a time).
    void Write(const std::string& text) { process_.Send("w" + text); }
    void Close() { process_.Send("c"); }
    bool End() { return process_.Close(); }

private:
    OtherUsersProcess process_;
};

// Lets the user nobody reach a folder of the test and write in it.
void GiveToNobody(const fs::path& folder, const fs::path& top) {
    fs::create_directories(folder);
    for (fs::path p = folder.parent_path(); p != top.parent_path() && !p.empty(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chown(folder.c_str(), OtherUsersProcess::kNobody, OtherUsersProcess::kNobody), 0);
}

// ---- logrotate and runs killed by strace ----

// How an admin has logrotate rotate a game server's log: each setting as its directive says.
struct RotationSettings {
    bool ifempty = true;          // else notifempty
    bool copytruncate = true;     // else the log is renamed and a new one made (create)
    std::string dateformat;       // dateext with this format; "" for numbered pieces
    bool olddir = false;          // pieces go into old/ beside the log
    bool compress = false, delaycompress = false;
    int keep = 1000;              // rotate: the pieces kept (older ones are removed)

    std::string Describe() const {
        std::string s = ifempty ? "ifempty" : "notifempty";
        s += copytruncate ? ", copytruncate" : ", create";
        s += dateformat.empty() ? ", numbered" : ", dateext " + dateformat;
        s += olddir ? ", olddir" : ", noolddir";
        s += !compress ? ", nocompress" : delaycompress ? ", compress delaycompress" : ", compress";
        if (keep < 1000) s += ", rotate " + std::to_string(keep);
        return s;
    }
};

inline constexpr const char* kLogrotate = "/usr/sbin/logrotate";
inline constexpr const char* kStrace = "/usr/bin/strace";

// The real logrotate over one log of the game server's user (nobody), with a configuration and a state file of its
// own in `work`; each Rotate is forced (-f), as a rotation by size or time would come.
class Logrotate {
public:
    Logrotate(const fs::path& log, const RotationSettings& s, const fs::path& work)
        : config_(work / "logrotate.conf"), state_(work / "logrotate.state"), output_(work / "logrotate.out"),
          dated_(!s.dateformat.empty()) {
        std::string c = "\"" + log.string() + "\" {\n    su nobody nogroup\n    rotate " + std::to_string(s.keep) +
                        "\n    missingok\n    nomail\n";
        c += s.ifempty ? "    ifempty\n" : "    notifempty\n";
        c += s.copytruncate ? "    copytruncate\n" : "    create 0644 nobody nogroup\n";
        if (dated_) c += "    dateext\n    dateformat " + s.dateformat + "\n";
        if (s.olddir) c += "    olddir " + (log.parent_path() / "old").string() + "\n";
        if (s.compress) c += s.delaycompress ? "    compress\n    delaycompress\n" : "    compress\n";
        WriteFile(config_, c + "}\n");
        fs::permissions(config_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
    }
    static bool Installed() { return access(kLogrotate, X_OK) == 0; }

    // One rotation; false with logrotate's output when it failed. A piece named by its time waits for the clock's
    // next second (logrotate skips a rotation whose name is taken).
    bool Rotate(std::string& output) {
        if (dated_)
            while (std::time(nullptr) <= last_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string command = std::string(kLogrotate) + " -f -s '" + state_.string() + "' '" +
                                    config_.string() + "' >'" + output_.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        last_ = std::time(nullptr);
        output = ReadFile(output_);
        return status == 0;
    }

private:
    fs::path config_, state_, output_;
    bool dated_;
    std::time_t last_ = 0;
};

// The words of SpawnUnattended's wrapper that kill the run (SIGKILL, from strace) at the `nth` call of any of the
// system calls named (strace's syntax: "rename,renameat,renameat2").
inline std::vector<std::string> KilledAtCall(const std::string& calls, int nth) {
    return {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
            "-e", "inject=" + calls + ":signal=KILL:when=" + std::to_string(nth)};
}

// ---- the database ----

// The content of a statistics database: per table its columns and its rows, each row rendered as text and the
// rows sorted. Date columns are left out (they hold the time of the run).
struct DbState {
    std::map<std::string, std::vector<std::string>> tables;
    bool operator==(const DbState& o) const { return tables == o.tables; }
    // The tables that differ from another state, for messages.
    std::string DiffersIn(const DbState& o) const {
        std::string r;
        for (const auto& [name, rows] : tables) {
            auto it = o.tables.find(name);
            if (it == o.tables.end()) r += name + " (missing there) ";
            else if (it->second != rows) r += name + " ";
        }
        for (const auto& [name, rows] : o.tables)
            if (!tables.count(name)) r += name + " (missing here) ";
        return r;
    }
};

// Opens a database as the program does (a hot journal left by a killed run is rolled back).
class RawDb {
public:
    explicit RawDb(const std::string& path, int busyMs = 5000) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error_ = db_ ? sqlite3_errmsg(db_) : "cannot open";
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, busyMs);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    bool ok() const { return db_ != nullptr; }
    const std::string& error() const { return error_; }

    // Rows of a query, each as its columns' texts; nullopt when the database was busy or failed.
    std::optional<std::vector<std::vector<std::string>>> Query(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
            return std::nullopt;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.emplace_back(t ? std::string(reinterpret_cast<const char*>(t),
                                                 static_cast<size_t>(sqlite3_column_bytes(st, i)))
                                   : std::string("NULL"));
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return std::nullopt;
        return rows;
    }

    std::string IntegrityCheck() {
        auto r = Query("PRAGMA integrity_check");
        if (!r || r->empty()) return "integrity_check failed: " + error_;
        std::string s;
        for (const auto& row : *r) s += row[0] + (row[0] == "ok" ? "" : "\n");
        return s;
    }

    // The whole content in one read transaction; nullopt when the database was busy. `columnsByName`: each table's
    // columns in the order of their names (a run adds the item columns in the order it meets the items, so runs
    // over the parts of a log add them in another order than one run over all of it).
    std::optional<DbState> State(bool columnsByName = false) {
        if (!Query("BEGIN")) return std::nullopt;
        std::optional<DbState> state = ReadTables(columnsByName);
        Query("COMMIT");
        return state;
    }

private:
    std::optional<DbState> ReadTables(bool columnsByName) {
        auto names = Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        if (!names) return std::nullopt;
        DbState state;
        for (const auto& n : *names) {
            const std::string table = n[0];
            if (table == "ChangeStamp") continue;   // a token drawn at random by every change
            std::string quoted = "\"" + table + "\"";
            auto cols = Query("PRAGMA table_info(" + quoted + ")");
            if (!cols) return std::nullopt;
            if (columnsByName)
                std::sort(cols->begin(), cols->end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
            std::string select, header;
            for (const auto& c : *cols) {
                if (c[2] == "DATETIME") continue;   // the time of the run
                select += (select.empty() ? "" : ", ") + std::string("\"") + c[1] + "\"";
                header += c[1] + " " + c[2] + "|";
            }
            std::vector<std::string> rows{"#" + header};
            if (!select.empty()) {
                auto data = Query("SELECT " + select + " FROM " + quoted);
                if (!data) return std::nullopt;
                for (const auto& row : *data) {
                    std::string line;
                    for (const auto& v : row) line += v + "|";
                    rows.push_back(std::move(line));
                }
            }
            std::sort(rows.begin() + 1, rows.end());
            state.tables[table] = std::move(rows);
        }
        return state;
    }

    sqlite3* db_ = nullptr;
    std::string error_;
};

// The rows of the tables (table -> rows as text) that differ, for a failure's message.
inline std::string Differences(const std::map<std::string, std::vector<std::string>>& got,
                               const std::map<std::string, std::vector<std::string>>& want) {
    std::string out;
    for (const auto& [name, rows] : want) {
        const auto it = got.find(name);
        if (it == got.end()) {
            out += name + ": missing\n";
            continue;
        }
        if (it->second == rows) continue;
        out += name + ":\n";
        for (const std::string& r : rows)
            if (std::find(it->second.begin(), it->second.end(), r) == it->second.end()) out += "  want " + r + "\n";
        for (const std::string& r : it->second)
            if (std::find(rows.begin(), rows.end(), r) == rows.end()) out += "  got  " + r + "\n";
    }
    return out;
}

inline DbState ReadState(const std::string& path, bool columnsByName = false) {
    RawDb db(path);
    EXPECT_TRUE(db.ok()) << db.error();
    if (!db.ok()) return {};
    std::optional<DbState> s = db.State(columnsByName);
    EXPECT_TRUE(s.has_value()) << db.error();
    return s.value_or(DbState{});
}

inline std::string IntegrityOf(const std::string& path) {
    RawDb db(path);
    return db.ok() ? db.IntegrityCheck() : "cannot open: " + db.error();
}

// The kills of every player on every map, as MapPlayed holds them (its columns of kills, or with `prefix`
// kDeathColumnPrefix its deaths): player -> map -> kills, maps and players without a kill left out. `anyCase`: the
// names in lower case, a player's rows of either case added up (the form a name is shown in may differ per log).
using KillsOnMaps = std::map<std::string, std::map<std::string, long long>>;
inline KillsOnMaps KillsByMap(const std::string& path, bool anyCase = false,
                              std::string_view prefix = kKillColumnPrefix) {
    KillsOnMaps r;
    RawDb db(path);
    const auto columns = db.Query("PRAGMA table_info(MapPlayed)");
    const auto rows = db.Query("SELECT * FROM MapPlayed");
    EXPECT_TRUE(columns && rows) << db.error();
    if (!columns || !rows) return r;
    const auto lower = [&](std::string s) {
        if (anyCase) std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    size_t attacker = 0;
    for (size_t i = 0; i < columns->size(); ++i)
        if ((*columns)[i][1] == "attacker") attacker = i;
    for (const auto& row : *rows)
        for (size_t i = 0; i < columns->size() && i < row.size(); ++i) {
            const std::string& name = (*columns)[i][1];
            const long long kills = std::atoll(row[i].c_str());
            if (name.rfind(prefix, 0) == 0 && kills != 0 && i != attacker)
                r[lower(row[attacker])][lower(name.substr(prefix.size()))] += kills;
        }
    return r;
}

// Kills counted against kills written, player by player and map by map: `lost` were counted nowhere, `doubled`
// more than once, `misplaced` on a map where they were not made. What `want` holds is what was written (or what
// one run over a whole log counts).
struct KillFigures {
    long long written = 0, lost = 0, doubled = 0, misplaced = 0;
    std::string details;   // a line for each player whose kills differ
    bool Right() const { return lost == 0 && doubled == 0 && misplaced == 0; }
    std::string Describe(const std::string& what = "kills") const {
        return std::to_string(written) + " " + what + ": lost " + std::to_string(lost) + ", doubled " +
               std::to_string(doubled) + ", misplaced " + std::to_string(misplaced);
    }
};
inline KillFigures CompareKills(const KillsOnMaps& got, const KillsOnMaps& want) {
    KillFigures f;
    std::set<std::string> players;
    for (const auto* side : {&got, &want})
        for (const auto& [player, maps] : *side) players.insert(player);
    static const std::map<std::string, long long> none;
    for (const std::string& player : players) {
        const auto g = got.find(player), w = want.find(player);
        const auto& gm = g == got.end() ? none : g->second;
        const auto& wm = w == want.end() ? none : w->second;
        long long gotAll = 0, wantAll = 0, apart = 0;
        std::set<std::string> maps;
        for (const auto* m : {&gm, &wm})
            for (const auto& [map, kills] : *m) maps.insert(map);
        std::string line;
        for (const std::string& map : maps) {
            const long long a = gm.count(map) ? gm.at(map) : 0, b = wm.count(map) ? wm.at(map) : 0;
            gotAll += a, wantAll += b, apart += a > b ? a - b : b - a;
            if (a != b) line += " " + map + " " + std::to_string(a) + " (want " + std::to_string(b) + ")";
        }
        f.written += wantAll;
        f.lost += std::max(0LL, wantAll - gotAll);
        f.doubled += std::max(0LL, gotAll - wantAll);
        f.misplaced += (apart - (gotAll > wantAll ? gotAll - wantAll : wantAll - gotAll)) / 2;
        if (!line.empty()) f.details += "  " + player + ":" + line + "\n";
    }
    return f;
}

// The counts of every player: attacker -> frags/death of tbJeu.
inline std::map<std::string, std::pair<long long, long long>> PlayerCounts(const std::string& path) {
    std::map<std::string, std::pair<long long, long long>> r;
    RawDb db(path);
    auto rows = db.Query("SELECT attacker, frags, death FROM tbJeu");
    EXPECT_TRUE(rows.has_value()) << db.error();
    if (rows)
        for (const auto& row : *rows) r[row[0]] = {std::atoll(row[1].c_str()), std::atoll(row[2].c_str())};
    return r;
}

} // namespace hm::test
