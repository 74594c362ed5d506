// A program folder set up for whole Compile jobs: default list files, a profile's defaults, a log folder and an
// output folder of its own, and helpers to read back the console, the folders and the database.
#pragma once
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "base/core.h"
#include "base/defaultconfigs.h"
#include "settings/profile.h"
#include "dbtab/createdb.h"
#include "store/db.h"
#include "dbtab/dbmode.h"
#include "support/testing.h"

namespace hm::test {

namespace fs = std::filesystem;

// One 13-field kill line: the victim, then the killer.
inline std::string KillLine(const std::string& time, const std::string& victimGuid, const std::string& victim,
                            const std::string& killerGuid, const std::string& killer, const std::string& weapon,
                            const std::string& location) {
    return "  " + time + " K;" + victimGuid + ";1;;" + victim + ";" + killerGuid + ";0;;" + killer + ";" + weapon +
           ";135;MOD_RIFLE_BULLET;" + location + "\n";
}

inline std::string InitGameLine(const std::string& time, const std::string& map) {
    return "  " + time + " InitGame: \\g_gametype\\dm\\gamename\\Call of Duty 2\\mapname\\" + map +
           "\\protocol\\118\\sv_hostname\\Fixture server\n";
}

// Two rounds of deathmatch: Alice kills Bob three times, Bob kills Alice once.
inline std::string TwoRoundLog() {
    return InitGameLine("0:00", "mp_toujane") + "  0:02 J;1111;0;Alice\n  0:03 J;2222;1;Bob\n" +
           KillLine("0:05", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head") +
           KillLine("0:06", "1111", "Alice", "2222", "Bob", "mosin_nagant_mp", "torso_upper") +
           KillLine("0:07", "2222", "Bob", "1111", "Alice", "kar98k_mp", "head") + "  1:00 ShutdownGame:\n" +
           InitGameLine("1:01", "mp_carentan") +
           KillLine("1:05", "2222", "Bob", "1111", "Alice", "kar98k_mp", "torso_lower") + "  1:10 ShutdownGame:\n";
}

// A log without any round.
inline std::string RoundlessLog() { return "  0:00 J;1111;0;Alice\n  0:01 say;1111;0;Alice;hello there\n"; }

// The line of dashes a game server writes after "ShutdownGame:" as it closes its log at a map's end.
inline std::string DashLine(const std::string& time) { return "  " + time + " " + std::string(60, '-') + "\n"; }
// Both lines of a map's end: a log that ends with them is closed.
inline std::string MapEndLines(const std::string& time) { return "  " + time + " ShutdownGame:\n" + DashLine(time); }

struct JobSetup {
    TestApp t;
    fs::path logs, site;

    JobSetup() {
        logs = t.dir.path() / "logs";
        site = t.dir.path() / "site";
        fs::create_directories(logs);
        fs::create_directories(site);
        MainForm& f = t->frmMain;
        f.tag = "Test";
        LoadProfile(*t, "Test", false);
        EXPECT_TRUE(WriteDefaultLists(*t));
        f.optUseTempDb.setValue(true);
        optUseTempDb_Click(*t);
        f.AllLogFiles.setText((logs / "*.log").string());
        f.Output_Path.setText(site.string() + "/");
        f.SaveCheck.setValue(0);
        f.DelCheck.setValue(0);
    }

    MainForm& Form() { return t->frmMain; }
    std::string LogPath(const std::string& name) { return (logs / name).string(); }
    void Log(const std::string& name, const std::string& content) { WriteFile(logs / name, content); }

    // A permanent database made for the test, chosen as the current one.
    std::string UsePermanent(const std::string& name = "stats.mdb") {
        const std::string path = (t.dir.path() / "database" / name).string();
        EXPECT_TRUE(CreateDatabase(*t, path, false));
        Form().optUsePermDb.setValue(true);
        Form().Datapath.setText(path);
        return path;
    }

    std::vector<std::string> ConsoleLines() {
        std::vector<std::string> lines = Split(t.file("Console.txt"), "\r\n");
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    bool HasLine(const std::string& line) {
        const std::vector<std::string> lines = ConsoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool ConsoleHas(const std::string& text) { return t.file("Console.txt").find(text) != std::string::npos; }
    // The lines appear in this order (others may stand between them).
    void ExpectInOrder(const std::vector<std::string>& expected) {
        const std::vector<std::string> lines = ConsoleLines();
        auto at = lines.begin();
        for (const std::string& e : expected) {
            at = std::find(at, lines.end(), e);
            ASSERT_NE(at, lines.end()) << "missing (in order): " << e << "\nconsole:\n" << t.file("Console.txt");
            ++at;
        }
    }

    static std::vector<std::string> Files(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> TempFiles() { return Files(t.dir.path() / "temp"); }
    bool Exists(const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec);
    }

    // The window is unlocked and no job is marked as running.
    void ExpectUnlocked() {
        EXPECT_TRUE(t->UiEnabled);
        EXPECT_FALSE(t->JobRunning);
        EXPECT_TRUE(Form().GoButton.enabled);
        EXPECT_TRUE(Form().Timer1.enabled);
    }
    // The same, in permanent mode without a database: Compile is not offered until one is chosen.
    void ExpectUnlockedWithoutDatabase() {
        EXPECT_TRUE(t->UiEnabled);
        EXPECT_FALSE(t->JobRunning);
        EXPECT_FALSE(Form().GoButton.enabled);
        EXPECT_TRUE(Form().Timer1.enabled);
    }

    long long Frags(Db& db, const std::string& player) {
        Stmt s = db.Prepare("SELECT frags FROM tbJeu WHERE attacker = ?1");
        s.Bind(1, player);
        return s.Step() ? s.Int(0) : -1;
    }
};

struct JobFixture : ::testing::Test, JobSetup {};

// The longest another program holds a database in the tests: a bound that matters only when a test fails (the
// test lets go itself once it has seen what it waits for), generous for a very busy machine.
inline constexpr std::chrono::seconds kHeldAtMost{120};

// Another program holding a database locked: the admin's `sqlite3` shell (Debian package sqlite3) in the middle of
// a change, an exclusive transaction begun and not yet committed; or, given the SQL of a `change`, a writer's
// transaction (BEGIN IMMEDIATE: others may still read) that has made it. It commits after `hold` or when told
// (Release, or the end of the object). Without the shell, a connection of a thread of the test's own does the same.
class LockHolder {
public:
    LockHolder(const std::string& path, std::chrono::milliseconds hold, const std::string& change = "") {
        static const char* const kShell = "/usr/bin/sqlite3";
        if (access(kShell, X_OK) == 0) {
            // Close-on-exec: the program under test must not hold the shell's input open.
            shell_ = popen((std::string(kShell) + " -batch '" + path + "' >/dev/null 2>&1").c_str(), "we");
        }
        if (!shell_) std::printf("[ note     ] no sqlite3 shell (Debian package sqlite3): a connection of the test holds the lock\n");
        const std::string begin = change.empty() ? "BEGIN EXCLUSIVE;" : "BEGIN IMMEDIATE; " + change;
        thread_ = std::thread([this, path, hold, begin] {
            std::unique_ptr<Db> db;
            if (shell_) {
                std::fputs((".timeout 5000\n" + begin + "\n").c_str(), shell_);
                std::fflush(shell_);
            } else {
                db = std::make_unique<Db>(path);
                db->Exec(begin);
            }
            std::unique_lock<std::mutex> lock(mutex_);
            letGo_.wait_for(lock, hold, [this] { return release_; });
            if (shell_) {
                std::fputs("COMMIT;\n", shell_);
                pclose(shell_);   // the shell ends, and with it its hold on the file
            } else {
                db->Exec("COMMIT");
            }
        });
        // The lock is taken once another connection's write (or, for the exclusive one, read) is refused at once
        // (the shell may take long to start on a busy machine).
        bool locked = false;
        for (const auto until = std::chrono::steady_clock::now() + kHeldAtMost;
             !(locked = Locked(path, change.empty())) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!locked) ADD_FAILURE() << "the other program did not lock " << path;
    }
    ~LockHolder() { LetGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        letGo_.notify_all();
    }
    // Releases, and returns once the other program has let go.
    void LetGo() {
        Release();
        if (thread_.joinable()) thread_.join();
    }

    // Whether another connection is refused a write (`exclusive`: a read) of the database at once.
    static bool Locked(const std::string& path, bool exclusive = true) {
        sqlite3* db = nullptr;
        bool locked = false;
        if (sqlite3_open_v2(path.c_str(), &db, exclusive ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK)
            locked = sqlite3_exec(db, exclusive ? "SELECT count(*) FROM sqlite_master" : "BEGIN IMMEDIATE", nullptr,
                                  nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_close(db);   // a transaction it began ends unwritten
        return locked;
    }

private:
    FILE* shell_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool release_ = false;
};

} // namespace hm::test
